/*
 * Runs the ad manager against an ad service driven frame by frame and checks which listener hooks
 * run, in what order, and when the carrier for an ad type goes away. A test makes requests through
 * ExcuteFun or directly through Init, CheckAD and ShowAD, then steps frames until the service
 * reacts. The carrier passes events for its type on to its listener, whose hooks append to one
 * shared vector that is compared with an expected list. Manager, ad service and event center are
 * shared by the whole process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/SceneManager.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "services/ADSDKManager.h"
#include "state/MyEventCenter.h"

using engine::AdNetwork;

namespace {

// Records which hooks of a listener ran, prefixed with the listener's name.
ADListener Recording(std::vector<std::string>& calls, const std::string& who) {
  // The hooks hold a reference to calls but their own copy of who, so the vector must outlive the
  // listener while the name need not.
  ADListener l;
  l.onAdWillPresent = [&calls, who] { calls.push_back(who + ".WillPresent"); };
  l.onAdPresent = [&calls, who] { calls.push_back(who + ".Present"); };
  l.onAdClick = [&calls, who] { calls.push_back(who + ".Click"); };
  l.onAdDismissed = [&calls, who] { calls.push_back(who + ".Dismissed"); };
  l.onAdFailed = [&calls, who] { calls.push_back(who + ".Failed"); };
  l.onAdLoaded = [&calls, who] { calls.push_back(who + ".Loaded"); };
  l.onStimulateSuccess = [&calls, who] { calls.push_back(who + ".Reward"); };
  return l;
}

ShowADModel Show(ADType type, const std::string& posId, ADListener listener) {
  ShowADModel m;
  m.adType = type;
  m.posId = posId;
  m.adListener = std::move(listener);
  return m;
}

class ADSDKManagerTest : public EngineTest {
protected:
  // Leaves calls alone, so a test that runs this again for a further case has to clear the vector
  // itself.
  void SetUp() override {
    EngineTest::SetUp();
    ADSDKManager::ResetForTests();
    AdNetwork::Reset();
    MyEventCenter::Clear();
  }
  void TearDown() override {
    EngineTest::TearDown();  // carriers leave the event center as they are destroyed
    ADSDKManager::ResetForTests();
    AdNetwork::Reset();
    MyEventCenter::Clear();
  }

  ADSDKManager& ads() { return ADSDKManager::instance(); }

  // A failed ASSERT in a helper ends only the helper, so the calling test would record the failure
  // and still run on.
  void InitAndWaitForVideo() {
    ads().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
    // Two seconds are about 120 frames, which keeps a watched video well inside the 600-frame
    // waits below.
    AdNetwork::settings().rewardedSeconds = 2.0f;
    ASSERT_TRUE(StepUntil([] { return AdNetwork::IsRewardedVideoAvailable(); }, 300, "a rewarded video loads"));
  }

  void ShowVideo(std::vector<std::string>& into, const std::string& who) {
    ads().ExcuteFun(ExcuteADType::SHOWAD, Show(ADType::RewardVedio, ALLADPara::RewardADRevive, Recording(into, who)));
  }

  // An entry may still be in the map after its carrier was destroyed, so the reference is tested
  // as well as the key. Using find also avoids adding an entry just by looking.
  bool CarrierAlive(const std::string& key) {
    auto it = ads().adObjs.find(key);
    return it != ads().adObjs.end() && static_cast<bool>(it->second);
  }

  // All listeners of a test write here, so the order between two listeners is checked too, not
  // only the order within one.
  std::vector<std::string> calls;
};

TEST_F(ADSDKManagerTest, TypeKeysAreMemberNamesAndDigitsForOtherValues) {
  EXPECT_EQ(ADTypeKey(ADType::Banner), "Banner");
  EXPECT_EQ(ADTypeKey(ADType::Insert), "Insert");
  EXPECT_EQ(ADTypeKey(ADType::RewardVedio), "RewardVedio");
  // A value without a member name falls back to its digits. A default CheckADModel yields the same
  // "0" in the log of CheckAdAnswersPerType.
  EXPECT_EQ(ADTypeKey(static_cast<ADType>(0)), "0");
}

TEST_F(ADSDKManagerTest, InitTwiceStartsTheServiceOnceWithTheConfiguredKey) {
  ads().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  ads().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  EXPECT_TRUE(ads().isInit);
  EXPECT_EQ(ads().AdAppKey, "3f9a6c1e");
  EXPECT_EQ(AdNetwork::appKey(), "3f9a6c1e");
  EXPECT_FALSE(log.Contains("already started"));
  // Each handler is subscribed once: one interstitial gives one log line.
  ads().ExcuteFun(ExcuteADType::CHECKAD, [] {
    CheckADModel m;
    m.adType = ADType::Insert;
    return m;
  }());
  ASSERT_TRUE(StepUntil([&] { return log.Count("===> actionForIntsLoadSuccess Callback at: Insert") > 0; }, 300,
                        "interstitial ready"));
  // The wait ends at the first log line; five more frames give a late duplicate the chance to
  // raise the count above 1.
  Frames(5);
  EXPECT_EQ(log.Count("===> actionForIntsLoadSuccess Callback at: Insert"), 1u);
}

TEST_F(ADSDKManagerTest, KeyInTheSettingsTakesPrecedenceOverTheConfigFile) {
  // Must be stored before Init, which passes the key on to the service.
  engine::PlayerPrefs::SetString("AdAppKey", "0badc0de");
  ads().Init();
  EXPECT_EQ(AdNetwork::appKey(), "0badc0de");
  // Keeps the stored key from overriding the config file in later tests. The check above is an
  // EXPECT, so this line runs even when it fails.
  engine::PlayerPrefs::DeleteKey("AdAppKey");
}

TEST_F(ADSDKManagerTest, CheckAdAnswersPerType) {
  ads().Init();
  CheckADModel fresh;
  EXPECT_FALSE(ads().CheckAD(fresh));
  EXPECT_TRUE(log.Contains("Dosen't have this type AD：0"));

  CheckADModel banner;
  banner.adType = ADType::Banner;
  EXPECT_TRUE(ads().CheckAD(banner));

  CheckADModel insert;
  insert.adType = ADType::Insert;
  EXPECT_FALSE(ads().CheckAD(insert));  // not ready: a load is requested
  ASSERT_TRUE(StepUntil([&] { return AdNetwork::IsInterstitialReady(); }, 300, "requested interstitial loads"));
  EXPECT_TRUE(ads().CheckAD(insert));

  CheckADModel video;
  video.adType = ADType::RewardVedio;
  // Whether a video has loaded by now depends on the frames stepped above, so the answer is
  // compared with the service's own instead of a constant.
  EXPECT_EQ(ads().CheckAD(video), AdNetwork::IsRewardedVideoAvailable());
}

TEST_F(ADSDKManagerTest, WatchedVideoCallsPresentRewardAndDismissedOnceEachInTheServicesOrder) {
  struct Case {
    engine::AdRewardOrder order;
    std::vector<std::string> expected;
  } cases[] = {
      {engine::AdRewardOrder::RewardThenClose, {"a.Present", "a.Reward", "a.Dismissed"}},
      {engine::AdRewardOrder::CloseThenReward, {"a.Present", "a.Dismissed", "a.Reward"}},
  };
  for (const Case& c : cases) {
    SetUp();
    calls.clear();
    InitAndWaitForVideo();
    AdNetwork::settings().rewardOrder = c.order;
    ShowVideo(calls, "a");
    // With CloseThenReward the reward comes after the dismissal, so the carrier has to outlast the
    // close until it has passed the reward on.
    ASSERT_TRUE(StepUntil([&] { return !CarrierAlive("RewardVedio"); }, 600, "carrier ends after the close"));
    EXPECT_EQ(calls, c.expected);
    EXPECT_TRUE(log.Contains("===> actionForSdkRewardDidGiven Callback at: RewardVedio"));
    // Nobody listens for the type any more.
    MyEventCenter::Broadcast(MyEventType::ADEvent, ADCallBackType::reward, std::string("RewardVedio"));
    EXPECT_EQ(calls, c.expected);
  }
}

TEST_F(ADSDKManagerTest, VideoClosedEarlyDismissesWithoutReward) {
  InitAndWaitForVideo();
  ShowVideo(calls, "a");
  // About half a second into a two-second video, so the close comes before a reward is earned.
  Frames(30);
  AdNetwork::Close();
  ASSERT_TRUE(StepUntil([&] { return !CarrierAlive("RewardVedio"); }, 60, "carrier ends"));
  // About five more seconds, in which a late reward or a second dismissal would show up in calls.
  Frames(300);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Present", "a.Dismissed"}));
}

TEST_F(ADSDKManagerTest, NoVideoAvailableMakesTheCarrierButShowsNothingAndCallsNoHook) {
  ads().Init();
  AdNetwork::settings().rewardedFill = false;
  Frames(120);
  ASSERT_FALSE(AdNetwork::IsRewardedVideoAvailable());
  ShowVideo(calls, "a");
  EXPECT_TRUE(CarrierAlive("RewardVedio"));
  Frames(600);
  EXPECT_FALSE(AdNetwork::overlay().isShowing);
  EXPECT_TRUE(calls.empty());
  // No close event ever comes for a video that was not shown, so the carrier is still waiting
  // after 600 frames.
  EXPECT_TRUE(CarrierAlive("RewardVedio"));
}

TEST_F(ADSDKManagerTest, VideoThatFailsToShowOnlyLogsAndKeepsTheCarrier) {
  InitAndWaitForVideo();
  // Set after the video has loaded, so loading succeeds and only showing it fails.
  AdNetwork::settings().rewardedShowErrorCode = 77;
  ShowVideo(calls, "a");
  Frames(2);
  EXPECT_TRUE(log.Contains("===> actionForSdkRewardDidAbandon Callback at: RewardVedio"));
  EXPECT_TRUE(log.Contains("77"));
  // Even the Failed hook stays silent here: the show error reaches the log and nothing else.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(CarrierAlive("RewardVedio"));
}

TEST_F(ADSDKManagerTest, SecondRequestInARowTakesTheCarrierOver) {
  InitAndWaitForVideo();
  ShowVideo(calls, "first");
  // No frame passes between the two requests, so "first" has heard nothing yet and does not even
  // get Present.
  ShowVideo(calls, "second");
  ASSERT_TRUE(StepUntil([&] { return !CarrierAlive("RewardVedio"); }, 600, "carrier ends"));
  EXPECT_EQ(calls, (std::vector<std::string>{"second.Present", "second.Reward", "second.Dismissed"}));
}

TEST_F(ADSDKManagerTest, InterstitialAndVideoEventsNeverCross) {
  InitAndWaitForVideo();
  CheckADModel insert;
  insert.adType = ADType::Insert;
  // Called for its side effect: an interstitial that is not ready gets its load requested.
  ads().CheckAD(insert);
  ASSERT_TRUE(StepUntil([] { return AdNetwork::IsInterstitialReady(); }, 300, "interstitial ready"));
  ShowVideo(calls, "video");
  // Leaves an Insert carrier listening while the video plays, so a video event reaching the wrong
  // type would add an "insert" entry to calls.
  ads().ShowAD(Show(ADType::Insert, ALLADPara::InsertADPos, Recording(calls, "insert")));
  ASSERT_TRUE(StepUntil([&] { return !CarrierAlive("RewardVedio"); }, 600, "video ends"));
  // The interstitial could not show over the video; showing it now.
  ads().ShowAD(Show(ADType::Insert, ALLADPara::InsertADPos, Recording(calls, "insert")));
  Frames(2);
  AdNetwork::Click();
  ASSERT_TRUE(StepUntil([&] { return !CarrierAlive("Insert"); }, 600, "interstitial ends"));
  EXPECT_EQ(calls, (std::vector<std::string>{"video.Present", "video.Reward", "video.Dismissed", "insert.Present",
                                             "insert.Click", "insert.Dismissed"}));
}

TEST_F(ADSDKManagerTest, InterstitialNotReadyAsksForALoadAndTheWaitingListenerHearsIt) {
  ads().Init();
  ads().ShowAD(Show(ADType::Insert, ALLADPara::InsertADPos, Recording(calls, "insert")));
  ASSERT_TRUE(StepUntil([] { return AdNetwork::IsInterstitialReady(); }, 300, "interstitial loads"));
  Frames(1);
  EXPECT_EQ(calls, std::vector<std::string>{"insert.Loaded"});
  // The finished load is only reported; the ad does not show itself, and another ShowAD is needed
  // for that.
  EXPECT_FALSE(AdNetwork::overlay().isShowing);
}

TEST_F(ADSDKManagerTest, CarrierDestroyedByASceneChangeIsReplacedOnTheNextRequest) {
  engine::SceneManager::Register("AdSceneA", [] { engine::GameObject::Create("A"); });
  engine::SceneManager::Register("AdSceneB", [] { engine::GameObject::Create("B"); });
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("AdSceneA"));
  ads().Init();
  // Without a video the carrier just waits, so the scene change is the only thing that can end it.
  AdNetwork::settings().rewardedFill = false;
  ShowVideo(calls, "old");
  ADObj* oldCarrier = ads().adObjs["RewardVedio"].get();
  ASSERT_NE(oldCarrier, nullptr);

  engine::SceneManager::LoadScene("AdSceneB");
  ASSERT_TRUE(StepUntil([] { return engine::SceneManager::GetActiveScene().name == "AdSceneB"; }, 10, "scene B"));
  Frames(1);
  EXPECT_FALSE(CarrierAlive("RewardVedio"));
  // Events for the type reach nobody now, and nothing breaks.
  MyEventCenter::Broadcast(MyEventType::ADEvent, ADCallBackType::show, std::string("RewardVedio"));
  EXPECT_TRUE(calls.empty());

  AdNetwork::settings().rewardedFill = true;
  // The limit is larger than elsewhere because loads have been failing and a retry must come round
  // first.
  ASSERT_TRUE(StepUntil([] { return AdNetwork::IsRewardedVideoAvailable(); }, 1200, "video after retry"));
  AdNetwork::settings().rewardedSeconds = 1.0f;
  ShowVideo(calls, "new");
  EXPECT_TRUE(CarrierAlive("RewardVedio"));
  ASSERT_TRUE(StepUntil([&] { return !CarrierAlive("RewardVedio"); }, 600, "new carrier ends"));
  EXPECT_EQ(calls, (std::vector<std::string>{"new.Present", "new.Reward", "new.Dismissed"}));
}

TEST_F(ADSDKManagerTest, RequestRightAfterACloseInTheSameFrameGetsItsOwnCarrier) {
  InitAndWaitForVideo();
  AdNetwork::settings().rewardedSeconds = 0.5f;
  ADListener again = Recording(calls, "b");
  ADListener first = Recording(calls, "a");
  // The first requester asks again from its dismiss hook, before the closed
  // carrier is gone.
  first.onAdDismissed = [&] {
    // Replaces the recording hook, so it must add the entry itself. It has to be set before first
    // is copied into the request below.
    calls.push_back("a.Dismissed");
    ads().ShowAD(Show(ADType::RewardVedio, ALLADPara::RewardADRevive, again));
  };
  ads().ShowAD(Show(ADType::RewardVedio, ALLADPara::RewardADRevive, first));
  ASSERT_TRUE(StepUntil([&] { return calls.size() >= 3; }, 600, "first video dismissed"));
  Frames(2);
  EXPECT_TRUE(CarrierAlive("RewardVedio"));
  // A live entry does not show whose carrier it is; a click that lands in "b" does.
  MyEventCenter::Broadcast(MyEventType::ADEvent, ADCallBackType::click, std::string("RewardVedio"));
  EXPECT_EQ(calls.back(), "b.Click");
}

TEST_F(ADSDKManagerTest, WrongModelForTheOperationIsLoggedAndIgnored) {
  ads().ExcuteFun(ExcuteADType::SHOWAD, CheckADModel{});
  ads().ExcuteFun(ExcuteADType::CHECKAD, BaseADModel{});
  // 9 stands for an operation the manager does not know; like the wrong models, it must leave
  // adObjs empty.
  ads().ExcuteFun(static_cast<ExcuteADType>(9), BaseADModel{});
  EXPECT_TRUE(log.Contains("SHOWAD needs a ShowADModel"));
  EXPECT_TRUE(log.Contains("CHECKAD needs a CheckADModel"));
  EXPECT_TRUE(ads().adObjs.empty());
}

}  // namespace
