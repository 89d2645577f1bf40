// The way in, on the shipped splash and title scenes: the loader chain, the
// splash's wait, the title's buttons and entrance, the language panel and
// the dropdown. Flows are written as a player's steps (engine/steps).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ComponentRegistration.h"
#include "EngineFixture.h"
#include "GameTestState.h"
#include "PlaySteps.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/Analytics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"
#include "frontend/GameStart.h"
#include "frontend/LanguageScrollView.h"
#include "frontend/Loader.h"
#include "frontend/LogoScene.h"
#include "frontend/ShowLogo.h"
#include "services/ADSDKManager.h"
#include "services/AnalyticsSDKManager.h"
#include "state/Global.h"

using engine::GameObject;
using engine::SceneManager;

namespace {

// Loads no scene itself, so a test can still set preferences or Global before it calls
// LoadSceneNow.
class StartUpTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterGameComponents();
    ResetGameStateForTest("frontend", 11);
    ShowLogo::isNewGame = true;
    // What the splash did before the title: the ad service is up.
    ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  }
  // Clears what outlives a test: statics and stored settings. A GuidePlay or language left behind
  // by one test could change which scene or text the next one meets. The game's own state goes
  // before the engine's teardown.
  void TearDown() override {
    AnalyticsSDKManager::ResetForTests();
    engine::PlayerPrefs::DeleteAll();
    ShowLogo::isNewGame = true;
    Global::ResetForTests();
    EngineTest::TearDown();
  }
  // Plays a player's steps on the running scenes; fails with the runner's
  // own account of the step that did not pass.
  void Play(const std::string& steps, int maxFrames = 60 * 120) { PlaySteps(steps, maxFrames); }
  // A missing object, or one without Text, gives a message with the path instead of a null access,
  // so a failed comparison prints which label was not there. Find gives null for hidden objects
  // too, so a hidden label reads as missing.
  static std::string Label(const char* path) {
    GameObject* go = GameObject::Find(path);
    auto* text = go ? go->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no label at " + std::string(path) + ">";
  }
  // Any object of that name, shown or hidden.
  static GameObject* Named(const std::string& name) {
    // Goes through the whole world because Find passes over hidden objects. The first match wins,
    // and objects already marked for destruction are skipped, so a leftover of an unloaded scene
    // is not taken for the new scene's object.
    for (GameObject* go : engine::World::Get().AllGameObjects())
      if (go->name == name && !go->destroyPending()) return go;
    return nullptr;
  }
  static constexpr const char* kStartLabel = "Canvas/LogoButtons/ButtonStart/Text";
};

// ---- Loader ----

TEST_F(StartUpTest, TheTitlesLoadersRunCatalogueFirstThenTheCopyAndAllSucceed) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  const auto lines = log.Lines();
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  // The prefixes stop before the measured time, which differs from run to run. A missing line
  // gives -1: ASSERT_GE rules that out for db, and for copy the greater-than check then fails as
  // well.
  const int db = at("加载器成功:DBDatasLoader,耗时"), copy = at("加载器成功:CopyFileLoader,耗时");
  ASSERT_GE(db, 0);
  EXPECT_GT(copy, db);
  EXPECT_FALSE(Global::g_DictSongs.empty());
  EXPECT_EQ(LogoScene::DBDatasLoader().Status, LoaderStatus::Success);
  EXPECT_EQ(LogoScene::CopyFileLoader().Status, LoaderStatus::Success);
  EXPECT_TRUE(Loader::IsAllLoaderSuccess());
}

TEST_F(StartUpTest, AllLoadersSucceedOnlyOnceEveryOneHasAndAStartedOneHoldsThatBack) {
  // Declared outside the inner block because the callbacks write to it by reference and it is read
  // after both loaders are gone.
  std::vector<std::string> order;
  {
    Loader first("First"), second("Second");
    first.OnStart = [&](Loader& l) {
      order.push_back("first");
      EXPECT_FALSE(Loader::IsAllLoaderSuccess());  // itself still in Start
      l.Success();
    };
    // Chains the two: first.Start() runs OnStart, whose Success() leads here and starts second,
    // all before first.Start() returns. That is why second is already in Start at the next check
    // without a frame stepped.
    first.OnSuccess = [&](Loader&) { second.Start(); };
    second.OnStart = [&](Loader&) { order.push_back("second"); };  // does not finish yet
    EXPECT_FALSE(Loader::IsAllLoaderSuccess());
    first.Start();
    EXPECT_EQ(second.Status, LoaderStatus::Start);
    EXPECT_FALSE(Loader::IsAllLoaderSuccess());
    second.Fail();
    EXPECT_FALSE(Loader::IsAllLoaderSuccess());
    EXPECT_TRUE(second.stopwatch.isRunning());  // a failure stops nothing and logs nothing
    EXPECT_FALSE(log.Contains("加载器成功:Second"));
    // The retry gets a callback that finishes at once and does not write to order, so order still
    // holds two entries at the end although second was started twice.
    second.OnStart = [](Loader& l) { l.Success(); };
    second.Start();
    EXPECT_TRUE(Loader::IsAllLoaderSuccess());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(log.Contains("加载器成功:First,耗时"));
}

// ---- splash ----

// Steps frames until the title opens or `seconds` of game time have passed,
// checking on every frame that the splash never opened the title too early.
// A check that is to answer is given the real time it needs before the
// splash's time runs on past `seconds` - 6 (a loaded machine may start its
// thread late).
void RunSplash(float seconds, bool answers, bool* opened, float* openedAt) {
  *opened = false;
  // Bounds the loops in real time too: the inner wait steps no frame, so game time stands still
  // there and could not end it.
  const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (engine::Time::time < seconds && std::chrono::steady_clock::now() < realLimit) {
    // Read before the step, so the check below asks whether the answer was there when the frame
    // that opened the title began.
    const bool checked = AnalyticsSDKManager::instance().checkFinish.load();
    const float before = engine::Time::time;
    engine::World::Get().Step(1.0 / 60.0);
    if (SceneManager::GetActiveScene().name == "GameLogoScene") {
      // It opens at the end of the frame in which the splash's time passed 4.5 s.
      EXPECT_GE(engine::Time::time, 4.5f - 1e-3f) << "the title opened before 4.5 s (frame from " << before << " s)";
      EXPECT_TRUE(checked) << "the title opened before the analytics check had answered";
      *opened = true;
      *openedAt = engine::Time::time;
      return;
    }
    if (engine::Time::time >= seconds) break;
    // With seconds at 12 this holds game time just past 6 s until the answer is in. That is beyond
    // the 4.5 s minimum and leaves almost 6 s for the title to open.
    if (answers && engine::Time::time > seconds - 6.0f)
      while (!AnalyticsSDKManager::instance().checkFinish.load() && std::chrono::steady_clock::now() < realLimit)
        std::this_thread::yield();
  }
}

// The failed check carries a status other than 0 and yet opens the title: what counts is that an
// answer came, not what it says. A delay of -1 means no answer, and then the splash must still be
// up after 12 s.
TEST_F(StartUpTest, TheSplashShowsAtLeastFourAndAHalfSecondsAndUntilTheCheckHasAnswered) {
  struct Case {
    const char* what;
    float delay;
    int status;
    bool opens;
  } cases[] = {
      {"a quick check", 0.0f, 0, true},
      {"a failed check", 0.0f, 7, true},
      {"a check that never answers", -1.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is a run of its own. RunSplash compares Time::time directly with 4.5 s and 12 s,
    // so the clock has to start afresh, and the components are registered again after the engine
    // reset, before the scene is built.
    AnalyticsSDKManager::ResetForTests();
    engine::ResetEngineState();
    RegisterGameComponents();
    engine::PlayerPrefs::SetFloat("AnalyticsCheckDelay", c.delay);
    engine::PlayerPrefs::SetInt("AnalyticsCheckStatus", c.status);
    ASSERT_TRUE(SceneManager::LoadSceneNow("SplashScene"));
    bool opened = false;
    float at = 0.0f;
    RunSplash(12.0f, c.opens, &opened, &at);
    EXPECT_EQ(opened, c.opens);
  }
}

TEST_F(StartUpTest, TheStoredLanguageIsSpokenBeforeTheTitleAppears) {
  engine::PlayerPrefs::SetInt(kLanguageSetting, 40);
  ASSERT_TRUE(SceneManager::LoadSceneNow("SplashScene"));
  Frames(1);
  EXPECT_EQ(Label("Canvas/Tagline"), "舞动节拍");
  Play("wait-for-scene GameLogoScene 15\nwait-for Canvas/LogoButtons/ButtonStart 10\nexpect-text 开始游戏\n");
}

// ---- title ----

TEST_F(StartUpTest, TheFirstStartPlaysTheTutorialAfterTheEntrance) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  GameObject* dancer = Named("TitleDancer");
  ASSERT_NE(dancer, nullptr);
  Play("wait 1\n");
  EXPECT_EQ(GameObject::Find("Canvas/LogoButtons"), nullptr) << "the buttons wait for the entrance";
  EXPECT_GT(dancer->transform()->position().x, -10.0f);  // walking in
  EXPECT_LT(dancer->transform()->position().x, 0.0f);
  // GuidePlay is not set here, so the start button hands over to the how-to-play handler; the two
  // log lines show one click passing through both.
  Play(
      "wait-for Canvas/LogoButtons/ButtonStart 8\n"
      "wait 1.2\n"
      "click ButtonStart\n"
      "expect-log ---OnStartButtonClick---\n"
      "expect-log ---OnHowToPlayButtonClick---\n"
      "wait-for-scene GameScene 2\n");
  // GameScene serves ordinary play as well, so its name alone does not prove a tutorial; the mode
  // does.
  EXPECT_EQ(Global::gameMode, GameMode::Guide);
}

TEST_F(StartUpTest, AfterTheTutorialStartZoomsIntoTheMainMenu) {
  engine::PlayerPrefs::SetInt("GuidePlay", 1);
  Global::isGamePlaying = true;  // back at the title later in the run
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  // The cover must be there while the title is still the active scene, so the change happens
  // behind it and not before it.
  Play(
      "wait-for ButtonStart 1\nclick ButtonStart\nwait-for TransitionCover(Clone) 1\nexpect-scene "
      "GameLogoScene\nwait-for-scene MainScene 3\n");
}

TEST_F(StartUpTest, ReturningToTheTitleShowsTheButtonsAtOnceWithoutEntranceOrInterstitialCheck) {
  // isGamePlaying is not set by hand here: the first visit itself has to leave behind what makes
  // the second one skip the entrance.
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  Play("wait-for Canvas/LogoButtons/ButtonStart 10\nwait 2\n");
  const size_t checks = log.Count("===> actionForIntsLoadSuccess Callback at: Insert");
  EXPECT_EQ(checks, 1u);
  EXPECT_NEAR(Named("TitleDancer")->transform()->position().x, 4.5f, 1e-3f);  // slid off

  // Emptied so that the catalogue line and the count of 0 below speak of the second visit alone;
  // the first visit's one callback would otherwise still be counted.
  log.Clear();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  Play("wait-for Canvas/LogoButtons/ButtonStart 1\n");
  EXPECT_EQ(GameObject::Find("TitleDancer"), nullptr) << "the dancer is hidden on later visits";
  EXPECT_TRUE(log.Contains("加载器成功:DBDatasLoader")) << "the catalogue is read again";
  Play("wait 3\n");
  EXPECT_EQ(log.Count("===> actionForIntsLoadSuccess Callback at: Insert"), 0u);
}

// ---- language ----

TEST_F(StartUpTest, ChoosingChineseChangesTheTitleAtOnceAndTheNextStartKeepsIt) {
  // Skips the entrance, so the buttons are due within 1 s instead of the 8 or 10 s allowed on a
  // first visit.
  Global::isGamePlaying = true;
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  Play("wait-for Canvas/LogoButtons/ButtonStart 1\n");
  EXPECT_EQ(Label(kStartLabel), "Start");
  Play(
      "click ButtonLanguage\n"
      "wait-for Canvas/PanelLanguage 1\n"
      "expect-text 简体中文\n"
      "expect-text English\n"
      "click LangugeItem 40\n");
  EXPECT_EQ(Label(kStartLabel), "开始游戏");
  EXPECT_EQ(Label("Canvas/LogoButtons/ButtonLanguage/Text"), "语言");
  EXPECT_EQ(GameObject::Find("Canvas/PanelLanguage"), nullptr) << "a choice closes the panel";
  EXPECT_EQ(engine::PlayerPrefs::GetInt(kLanguageSetting, 0), 40);

  // Reopened, the panel marks the new language and only it.
  Play("click ButtonLanguage\nwait-for Canvas/PanelLanguage/ScrollView/Content/LangugeItem 40 1\n");
  // Uses what Find gives without a null check, so the panel must be open when this is called; the
  // wait-for above sees to that.
  const auto scaleOf = [](const char* name) {
    return GameObject::Find(std::string("Canvas/PanelLanguage/ScrollView/Content/") + name)->transform()->localScale.x;
  };
  EXPECT_FLOAT_EQ(scaleOf("LangugeItem 40"), 1.3f);
  EXPECT_FLOAT_EQ(scaleOf("LangugeItem 10"), 1.0f);
  Play("click ButtonClose\n");
  EXPECT_EQ(GameObject::Find("Canvas/PanelLanguage"), nullptr);

  // The next start of the game: a fresh localization and the stored setting.
  engine::Localization::Reset();
  // Reads back the 40 that the panel stored. Global is not reset, so isGamePlaying still holds and
  // the buttons are again due within 1 s.
  ApplyStoredLanguage();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  Play("wait-for Canvas/LogoButtons/ButtonStart 1\n");
  EXPECT_EQ(Label(kStartLabel), "开始游戏");
}

TEST_F(StartUpTest, AStoredCodeNoLanguageHasGivesEnglishAndStaysStored) {
  engine::PlayerPrefs::SetInt(kLanguageSetting, 77);
  ApplyStoredLanguage();
  EXPECT_EQ(engine::Localization::CurrentLanguage(), 10);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(kLanguageSetting, 0), 77);
}

TEST_F(StartUpTest, TheDropdownSwitchesTheLanguageForThisRunOnly) {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::RectTransform>();
  canvas->AddComponent<engine::Canvas>();
  GameObject* box = GameObject::Create("LanguageDropdown");
  box->transform()->SetParent(canvas->transform(), false);
  box->AddComponent<engine::RectTransform>();
  // LocalizationDropdown sits on the same object as the Dropdown and has filled its options once a
  // frame has run. The value is a place in that list, not a language code: 0 is English, code 10,
  // and 1 is Chinese, code 40.
  auto* dropdown = box->AddComponent<engine::Dropdown>();
  box->AddComponent<LocalizationDropdown>();
  Frames(1);
  ASSERT_EQ(dropdown->options, (std::vector<std::string>{"English", "简体中文"}));
  EXPECT_EQ(dropdown->value(), 0);
  dropdown->SetValue(1);
  EXPECT_EQ(engine::Localization::CurrentLanguage(), 40);
  // Unlike a choice in the panel, this stores no setting, so after Reset there is nothing for
  // ApplyStoredLanguage to find and the language is 10 again.
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(kLanguageSetting));
  engine::Localization::Reset();
  ApplyStoredLanguage();
  EXPECT_EQ(engine::Localization::CurrentLanguage(), 10);
}

// ---- logo ----

TEST_F(StartUpTest, TheLogoPlaysIntoThenStandOncePerRun) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  Play("wait-for Canvas/Logo 1\n");
  ASSERT_NE(GameObject::Find("Canvas/Logo"), nullptr);
  auto* logo = GameObject::Find("Canvas/Logo")->GetComponent<ShowLogo>();
  ASSERT_TRUE(logo && logo->logoSG);
  auto entry = logo->logoSG->AnimationState().GetCurrent(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->animationName, "into");
  // Height of one letter early in the "into" animation; 120 frames, or 2 s, later it must be
  // lower.
  const float dropped = GameObject::Find("Canvas/Logo/LogoSkeleton/V")->transform()->localPosition.y;
  Frames(120);
  EXPECT_EQ(logo->logoSG->AnimationState().GetCurrent(0)->animationName, "stand");
  EXPECT_GT(dropped, GameObject::Find("Canvas/Logo/LogoSkeleton/V")->transform()->localPosition.y)
      << "the letters drop into place";
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  // The extra 0.1 s gives an animation time to begin if one were going to. Track 0 must still be
  // empty, with neither "into" nor "stand" on it.
  Play("wait-for Canvas/Logo 1\nwait 0.1\n");
  ASSERT_NE(GameObject::Find("Canvas/Logo"), nullptr);
  auto* again = GameObject::Find("Canvas/Logo")->GetComponent<ShowLogo>();
  ASSERT_TRUE(again && again->logoSG);
  EXPECT_FALSE(again->logoSG->AnimationState().GetCurrent(0));
}

}  // namespace
