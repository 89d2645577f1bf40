/*
 * Drives the stamina manager through spending, timed regain, refills and restarts, then its
 * get-stamina panel through a rewarded video. Stored values are put into PlayerPrefs before
 * MakeManager, because the manager takes them up in the frame that starts it. Elapsed time has two
 * sources: Pass moves the clock and steps frames together, while a stored clock reading stands for
 * time spent closed. The tests compare the live value with the stored one, so a change that
 * reaches just one of them fails.
 */
#include <gtest/gtest.h>

#include "EconomyFixture.h"
#include "engine/core/SceneManager.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/UI.h"
#include "frontcommon/Tip.h"
#include "services/ADSDKManager.h"

using engine::GameObject;

namespace {

class PhysicalManagerTest : public EconomyTest {
protected:
  // False covers three cases: no manager, no timer yet, or a timer that is stopped. The pointers
  // are tested in that order so the call also works before a manager has started.
  static bool TimerRunning() {
    return PhysicalManager::instance && PhysicalManager::instance->superTimer &&
           PhysicalManager::instance->superTimer->running();
  }
};

TEST_F(PhysicalManagerTest, FirstLaunchStartsFullWritesTheValueAndRunsNoTimer) {
  PhysicalManager* pm = MakeManager();
  EXPECT_EQ(PhysicalManager::instance, pm);
  EXPECT_TRUE(log.Contains("instance  == null"));
  EXPECT_EQ(pm->Physical(), 20);
  EXPECT_EQ(Stored(), 20);
  EXPECT_EQ(pm->physicalText->text, "20");
  EXPECT_FALSE(TimerRunning());
  EXPECT_TRUE(pm->isInit);
}

// Brackets the three-minute interval: 179.5 seconds leave the value at 19, and 0.6 more make
// 180.1, which brings the twentieth point. The stored time is the clock reading at the moment of
// payment, and it becomes "0" once the timer stops.
TEST_F(PhysicalManagerTest, PayingAtFullStartsTheTimerAndThreeMinutesLaterItIsFullAndStoppedAgain) {
  PhysicalManager* pm = MakeManager();
  ASSERT_TRUE(pm->SubtractionPhysical(1));
  EXPECT_TRUE(log.Contains("减少1点体力"));
  EXPECT_EQ(pm->Physical(), 19);
  EXPECT_EQ(Stored(), 19);
  EXPECT_TRUE(TimerRunning());
  EXPECT_EQ(StoredTime(), std::to_string(clockMs));
  Pass(179.5);
  EXPECT_EQ(pm->Physical(), 19);
  Pass(0.6);
  EXPECT_EQ(pm->Physical(), 20);
  EXPECT_TRUE(log.Contains("获取1点体力"));
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(StoredTime(), "0");
}

TEST_F(PhysicalManagerTest, WithNoStaminaLeftNothingIsSpent) {
  engine::PlayerPrefs::SetInt("Pysical", 0);
  PhysicalManager* pm = MakeManager();
  EXPECT_FALSE(pm->SubtractionPhysical(1));
  EXPECT_TRUE(log.Contains("体力不足 ！！！"));
  EXPECT_EQ(pm->Physical(), 0);
  EXPECT_EQ(Stored(), 0);
}

// Adding 20 to 7 would make 27; the value is held at 20 and the call still returns true.
TEST_F(PhysicalManagerTest, ARefillIsCappedAndStopsTheTimer) {
  engine::PlayerPrefs::SetInt("Pysical", 7);
  PhysicalManager* pm = MakeManager();
  EXPECT_TRUE(TimerRunning()) << "below the cap the timer runs from the start";
  EXPECT_TRUE(pm->AddPhysical(20));
  EXPECT_EQ(pm->Physical(), 20);
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(StoredTime(), "0");
}

// Ten minutes hold three whole intervals of three minutes, so 12 becomes 15 and one minute is left
// over. That minute counts towards the next point, which is therefore due after two minutes: not
// yet at 119.5 seconds, but there at 120.1.
TEST_F(PhysicalManagerTest, TenMinutesClosedAtTwelveGiveFifteenAndTheNextPointTwoMinutesLater) {
  engine::PlayerPrefs::SetInt("Pysical", 12);
  engine::PlayerPrefs::SetString("PysicalTime", std::to_string(clockMs - 10 * kMinute));
  PhysicalManager* pm = MakeManager();
  EXPECT_EQ(pm->Physical(), 15);
  EXPECT_TRUE(log.Contains("获取3点体力"));
  ASSERT_TRUE(TimerRunning());
  Pass(119.5);
  EXPECT_EQ(pm->Physical(), 15);
  Pass(0.6);
  EXPECT_EQ(pm->Physical(), 16);
}

TEST_F(PhysicalManagerTest, ALongAbsenceFillsToTheCapAndLeavesTheTimerStopped) {
  engine::PlayerPrefs::SetInt("Pysical", 3);
  // The clock is moved up first because 600 minutes are 36,000,000 ms, more than the fixture's
  // 5,000,000, and the stored reading would otherwise be negative. The absence is worth 200
  // points, far past the cap.
  clockMs = 100'000'000;
  engine::PlayerPrefs::SetString("PysicalTime", std::to_string(clockMs - 600 * kMinute));
  PhysicalManager* pm = MakeManager();
  EXPECT_EQ(pm->Physical(), 20);
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(StoredTime(), std::to_string(clockMs)) << "the start's reading replaces the stop's \"0\"";
}

// The device clock restarts with the machine, so a stored reading can lie ahead of the present
// one, here by an hour. The negative span must give no points, and the present reading replaces
// the stored one so that counting can go on.
TEST_F(PhysicalManagerTest, ARebootSinceTheLastStepCreditsNothing) {
  engine::PlayerPrefs::SetInt("Pysical", 12);
  engine::PlayerPrefs::SetString("PysicalTime", std::to_string(clockMs + 60 * kMinute));
  PhysicalManager* pm = MakeManager();
  EXPECT_EQ(pm->Physical(), 12);
  EXPECT_TRUE(TimerRunning());
  EXPECT_EQ(StoredTime(), std::to_string(clockMs));
}

TEST_F(PhysicalManagerTest, ABadStoredValueIsTheDefaultAndIsLogged) {
  struct Case {
    const char* what;
    std::function<void()> store;
  } cases[] = {
      {"text", [] { engine::PlayerPrefs::SetString("Pysical", "lots"); }},
      {"negative", [] { engine::PlayerPrefs::SetInt("Pysical", -4); }},
      {"above the cap", [] { engine::PlayerPrefs::SetInt("Pysical", 2000000000); }},
      {"a float", [] { engine::PlayerPrefs::SetFloat("Pysical", 5.5f); }},
  };
  // Engine state and log are reset for each case, so neither an earlier manager nor an earlier
  // case's message can satisfy the checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::ResetEngineState();
    log.Clear();
    c.store();
    PhysicalManager* pm = MakeManager();
    EXPECT_EQ(pm->Physical(), 20);
    EXPECT_EQ(Stored(), 20);
    EXPECT_TRUE(log.Contains("not a stamina value from 0 to 20; using 20"));
  }
}

TEST_F(PhysicalManagerTest, ASecondManagerDestroysItselfAndTheFirstSurvivesSceneLoads) {
  engine::SceneManager::Register("Other", [] {});
  PhysicalManager* first = MakeManager();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Other"));
  Frames(1);
  ASSERT_EQ(PhysicalManager::instance, first);
  // The returned pointer is ignored on purpose: this second manager removes itself during the
  // frame that MakeManager runs.
  MakeManager("PhysicalManagerCopy");
  EXPECT_TRUE(log.Contains("instance != this"));
  EXPECT_EQ(PhysicalManager::instance, first);
  EXPECT_EQ(GameObject::Find("PhysicalManagerCopy"), nullptr);
}

TEST_F(PhysicalManagerTest, TheWidgetShowsOnlyWhileAPageAsksForIt) {
  PhysicalManager* pm = MakeManager();
  EXPECT_FALSE(pm->widgetShown());
  PhysicalManager::ShowWidget(true);
  EXPECT_TRUE(pm->widgetShown());
  PhysicalManager::ShowWidget(false);
  EXPECT_FALSE(pm->widgetShown());
  // A page that asks before the manager wakes gets it too.
  engine::ResetEngineState();
  PhysicalManager::ShowWidget(true);
  EXPECT_TRUE(MakeManager()->widgetShown());
}

class GetPhysicalTest : public PhysicalManagerTest {
protected:
  void SetUp() override {
    PhysicalManagerTest::SetUp();
    // Starting from 0 lets the reward of 20 show as exactly 20, with no help from the cap. The
    // value has to be stored before MakeManager reads it.
    engine::PlayerPrefs::SetInt("Pysical", 0);
    pm = MakeManager();
    MakeCanvas();
    ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
    engine::AdNetwork::settings().loadSeconds = 0.2f;
    engine::AdNetwork::settings().rewardedSeconds = 2.0f;
    ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::IsRewardedVideoAvailable(); }, 120, "a video to watch"));
    PhysicalManager::ShowWidget(true);
    ASSERT_TRUE(engine::UI::Click("PhysicalManager/PhysicalBar/ButtonPhysical"));
    // The fixture builds the panel inactive, so finding it here shows that the click on the add
    // button opened it.
    ASSERT_TRUE(GameObject::Find("PhysicalManager/PanelGetPhysical"));
  }
  // Tips go under the scene's canvas.
  static void MakeCanvas() {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
  }
  static bool TipShown() { return GameObject::Find("TipsText") != nullptr; }
  PhysicalManager* pm = nullptr;
};

TEST_F(GetPhysicalTest, AWatchedVideoRefillsClosesThePanelAndSaysSo) {
  EXPECT_TRUE(log.Contains("点击增加体力按钮"));
  ASSERT_TRUE(engine::UI::Click("PhysicalManager/PanelGetPhysical/ButtonYes"));
  ASSERT_TRUE(StepUntil([] { return TipShown(); }, 60 * 5, "the tip after the reward"));
  EXPECT_TRUE(log.Contains("Video 激励成功"));
  EXPECT_TRUE(log.Contains("获取体力成功"));
  EXPECT_TRUE(log.Contains("获取20点体力"));
  EXPECT_EQ(pm->Physical(), 20);
  EXPECT_FALSE(GameObject::Find("PhysicalManager/PanelGetPhysical"));
  // Already on disk: a kill now loses nothing.
  engine::PlayerPrefs::Close();
  engine::PlayerPrefs::Open(engine::Application::persistentDataPath());
  EXPECT_EQ(Stored(), 20);
}

TEST_F(GetPhysicalTest, AVideoClosedEarlyGivesNothingAndTheOfferStaysOpen) {
  ASSERT_TRUE(engine::UI::Click("PhysicalManager/PanelGetPhysical/ButtonYes"));
  // These frames let the video start, and Close then comes before its two seconds are over, so the
  // reward is not yet earned. The later frames give a wrongly granted reward or tip time to
  // appear.
  Frames(30);
  engine::AdNetwork::Close();
  Frames(60);
  EXPECT_TRUE(log.Contains("Video 被关闭"));
  EXPECT_FALSE(log.Contains("Video 激励成功"));
  EXPECT_EQ(pm->Physical(), 0);
  EXPECT_TRUE(GameObject::Find("PhysicalManager/PanelGetPhysical"));
  EXPECT_FALSE(TipShown());
  ASSERT_TRUE(engine::UI::Click("PhysicalManager/PanelGetPhysical/ButtonNo"));
  EXPECT_FALSE(GameObject::Find("PhysicalManager/PanelGetPhysical"));
}

}  // namespace
