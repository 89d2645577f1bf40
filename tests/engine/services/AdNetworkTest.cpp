/*
 * Steps the engine frame by frame and checks how ads load, show, reward and close. AdNetwork's
 * state is static, so the fixture resets it around each test, sets short times and records events
 * in two parallel lists, where the same index describes the same event. Events are delivered at
 * the start of a later frame, so tests step at least one frame between a call and a look at the
 * lists, while the overlay and the availability queries can be read at once. Frame counts assume
 * 60 frames a second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/services/AdNetwork.h"
#include "engine/services/AdOverlayView.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

// Recording names instead of enum values makes a failed list comparison readable. The final return
// covers a value outside the enum.
const char* Name(AdEvent e) {
  switch (e) {
    case AdEvent::Started:
      return "Started";
    case AdEvent::InterstitialReady:
      return "InterstitialReady";
    case AdEvent::InterstitialLoadFailed:
      return "InterstitialLoadFailed";
    case AdEvent::InterstitialShown:
      return "InterstitialShown";
    case AdEvent::InterstitialClicked:
      return "InterstitialClicked";
    case AdEvent::InterstitialClosed:
      return "InterstitialClosed";
    case AdEvent::RewardedLoaded:
      return "RewardedLoaded";
    case AdEvent::RewardedLoadFailed:
      return "RewardedLoadFailed";
    case AdEvent::RewardedOpened:
      return "RewardedOpened";
    case AdEvent::RewardedClicked:
      return "RewardedClicked";
    case AdEvent::RewardedRewarded:
      return "RewardedRewarded";
    case AdEvent::RewardedClosed:
      return "RewardedClosed";
    case AdEvent::RewardedShowFailed:
      return "RewardedShowFailed";
  }
  return "?";
}

class AdNetworkTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Reset drops earlier subscriptions, so it has to come before the loop below that adds new
    // ones.
    AdNetwork::Reset();
    // In frames these times are 30 to load, 180 for a rewarded video, 120 for an interstitial and
    // 60 before a retry; the frame counts in the tests are chosen around them.
    AdNetwork::settings().loadSeconds = 0.5f;
    AdNetwork::settings().rewardedSeconds = 3.0f;
    AdNetwork::settings().interstitialSeconds = 2.0f;
    AdNetwork::settings().retrySeconds = 1.0f;
    // The loop needs the enum to run without gaps from 0 to RewardedShowFailed; an event added
    // after that one would not be recorded.
    for (int e = 0; e <= static_cast<int>(AdEvent::RewardedShowFailed); ++e) {
      AdNetwork::Subscribe(static_cast<AdEvent>(e), [this](const AdEventInfo& info) {
        events.push_back(Name(info.event));
        infos.push_back(info);
      });
    }
  }
  void TearDown() override {
    // The handlers hold a pointer to this fixture, so they must be dropped before it is destroyed.
    AdNetwork::Reset();
    EngineTest::TearDown();
  }

  // Leaves a rewarded video ready and both lists empty, so a test sees only what its own show
  // causes. Settings that affect loading have to be changed before this call.
  void StartAndLoadRewarded() {
    AdNetwork::Start("0a1b2c3d");
    ASSERT_TRUE(StepUntil([] { return AdNetwork::IsRewardedVideoAvailable(); }, 120, "rewarded video loaded"));
    events.clear();
    infos.clear();
  }

  std::vector<std::string> events;
  std::vector<AdEventInfo> infos;
};

TEST_F(AdNetworkTest, EventsArriveAtTheNextFrameStartNotInsideTheCall) {
  AdNetwork::Start("0a1b2c3d");
  // Start only queues its event. A handler that ran inside the call would already have filled the
  // list here.
  EXPECT_TRUE(events.empty());
  Frames(1);
  EXPECT_EQ(events, std::vector<std::string>{"Started"});
}

TEST_F(AdNetworkTest, StartWithoutKeyIsRefusedAndNothingLoads) {
  AdNetwork::Start("");
  // One second is twice the load time, so a load that had been started would have finished by now.
  Frames(60);
  EXPECT_FALSE(AdNetwork::started());
  EXPECT_FALSE(AdNetwork::IsRewardedVideoAvailable());
  EXPECT_TRUE(log.Contains("no application key"));
  EXPECT_TRUE(events.empty());
}

TEST_F(AdNetworkTest, RewardedVideoLoadsAfterTheLoadTimeOnTheUnscaledClock) {
  Time::timeScale = 0.0f;  // a paused game does not stop the network
  AdNetwork::Start("0a1b2c3d");
  // The load needs 0.5 s: 29 / 60 = 0.483 is just short of it, and the next frame, 30 / 60,
  // reaches it.
  Frames(29);  // 0.483 s
  EXPECT_FALSE(AdNetwork::IsRewardedVideoAvailable());
  EXPECT_EQ(events, std::vector<std::string>{"Started"});
  Frames(1);
  EXPECT_TRUE(AdNetwork::IsRewardedVideoAvailable());
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "RewardedLoaded"}));
  // The time scale is static, so it is put back for whatever runs next.
  Time::timeScale = 1.0f;
}

TEST_F(AdNetworkTest, WatchedVideoCountsDownThenRewardsAndClosesInTheConfiguredOrder) {
  struct Case {
    AdRewardOrder order;
    std::vector<std::string> tail;
  } cases[] = {
      {AdRewardOrder::RewardThenClose, {"RewardedRewarded", "RewardedClosed"}},
      {AdRewardOrder::CloseThenReward, {"RewardedClosed", "RewardedRewarded"}},
  };
  for (const Case& c : cases) {
    // Each order needs a fresh network within one test. SetUp subscribes again, and without the
    // Reset each event would be recorded twice.
    AdNetwork::Reset();
    SetUp();
    AdNetwork::settings().rewardOrder = c.order;
    StartAndLoadRewarded();
    AdNetwork::ShowRewardedVideo("Place");
    // This is a copy of the state at the moment of showing; later checks call overlay() again to
    // see time pass.
    AdOverlay o = AdNetwork::overlay();
    EXPECT_TRUE(o.isShowing);
    EXPECT_EQ(o.format, AdFormat::RewardedVideo);
    EXPECT_EQ(o.placement, "Place");
    EXPECT_FLOAT_EQ(o.secondsLeft, 3.0f);
    // One second of the three passes, which leaves 2. The comparison allows for rounding in the
    // summed frame times.
    Frames(60);
    EXPECT_NEAR(AdNetwork::overlay().secondsLeft, 2.0f, 1e-4);
    EXPECT_EQ(events, std::vector<std::string>{"RewardedOpened"});
    ASSERT_TRUE(StepUntil([] { return !AdNetwork::overlay().isShowing; }, 200, "video ends"));
    // The events queued as the video ended are delivered at the start of this extra frame.
    Frames(1);
    std::vector<std::string> expected{"RewardedOpened"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(events, expected);
    EXPECT_EQ(infos.back().placement, "Place");
  }
}

TEST_F(AdNetworkTest, VideoClosedBeforeItsEndSendsNoReward) {
  StartAndLoadRewarded();
  AdNetwork::ShowRewardedVideo("Place");
  // Half a second of a three-second video. The 300 frames after the close run well past the moment
  // when the reward would have come.
  Frames(30);
  AdNetwork::Close();
  EXPECT_FALSE(AdNetwork::overlay().isShowing);
  Frames(300);
  for (const std::string& e : events) EXPECT_NE(e, "RewardedRewarded");
  // Only the first two entries are fixed, because the next video loads after the close and adds
  // its own event.
  EXPECT_EQ(events[0], "RewardedOpened");
  EXPECT_EQ(events[1], "RewardedClosed");
}

TEST_F(AdNetworkTest, WithoutAutoCloseTheFinishedVideoWaitsForThePlayersClose) {
  AdNetwork::settings().autoClose = false;
  StartAndLoadRewarded();
  AdNetwork::ShowRewardedVideo("Place");
  // 200 frames are 3.33 s, past the end of the video. The reward comes at that end and does not
  // wait for the close; no new video has loaded either, since this one is still on screen.
  Frames(200);
  EXPECT_TRUE(AdNetwork::overlay().isShowing);
  EXPECT_TRUE(AdNetwork::overlay().finished);
  EXPECT_EQ(events, (std::vector<std::string>{"RewardedOpened", "RewardedRewarded"}));
  AdNetwork::Close();
  Frames(1);
  EXPECT_EQ(events.back(), "RewardedClosed");
}

TEST_F(AdNetworkTest, NoFillFailsTheLoadAndRetriesUntilFillReturns) {
  AdNetwork::settings().rewardedFill = false;
  AdNetwork::Start("0a1b2c3d");
  Frames(60);
  EXPECT_FALSE(AdNetwork::IsRewardedVideoAvailable());
  // Entry 0 is Started, so the failed load is entry 1.
  ASSERT_GE(infos.size(), 2u);
  EXPECT_EQ(events[1], "RewardedLoadFailed");
  EXPECT_EQ(infos[1].errorCode, AdNetwork::kErrorNoFill);
  AdNetwork::settings().rewardedFill = true;
  // A retry waits 1 s and then loads for 0.5 s, about 90 frames together, so 200 leave ample room.
  EXPECT_TRUE(StepUntil([] { return AdNetwork::IsRewardedVideoAvailable(); }, 200, "retried load succeeds"));
}

TEST_F(AdNetworkTest, ShowWithoutALoadedVideoFailsWithACode) {
  // A configured error of 0 means that none is set, and the code then comes from the network's own
  // state.
  struct Case {
    const char* what;
    bool start;
    int configuredError;
    int expected;
  } cases[] = {
      {"not started", false, 0, AdNetwork::kErrorNotStarted},
      {"not loaded yet", true, 0, AdNetwork::kErrorNotReady},
      {"configured failure", true, 42, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdNetwork::Reset();
    SetUp();
    if (c.start) AdNetwork::Start("0a1b2c3d");
    if (c.configuredError) {
      // With a video ready, neither of the other two codes applies, so 42 can only come from the
      // setting.
      Frames(60);  // loaded
      AdNetwork::settings().rewardedShowErrorCode = c.configuredError;
    }
    // In the "not loaded yet" case Started is still queued at this point and arrives together with
    // the failure, which is why the checks look at the last entry.
    events.clear();
    infos.clear();
    AdNetwork::ShowRewardedVideo("Place");
    EXPECT_FALSE(AdNetwork::overlay().isShowing);
    Frames(1);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(events.back(), "RewardedShowFailed");
    EXPECT_EQ(infos.back().errorCode, c.expected);
  }
}

TEST_F(AdNetworkTest, InterstitialLoadsOnlyWhenAskedAndShowsUntilItsEnd) {
  AdNetwork::Start("0a1b2c3d");
  // Starting the network loads a rewarded video by itself, and this second lets that finish, so
  // its event cannot land in the exact list checked at the end.
  Frames(60);
  EXPECT_FALSE(AdNetwork::IsInterstitialReady());
  AdNetwork::LoadInterstitial();
  ASSERT_TRUE(StepUntil([] { return AdNetwork::IsInterstitialReady(); }, 60, "interstitial ready"));
  // One more frame gives the ready event time to arrive, so that the clear removes it.
  Frames(1);
  events.clear();
  AdNetwork::ShowInterstitial("Next");
  // Showing uses up the loaded ad at once, not when it closes.
  EXPECT_FALSE(AdNetwork::IsInterstitialReady());
  Frames(10);
  AdNetwork::Click();
  ASSERT_TRUE(StepUntil([] { return !AdNetwork::overlay().isShowing; }, 200, "interstitial ends"));
  Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"InterstitialShown", "InterstitialClicked", "InterstitialClosed"}));
}

TEST_F(AdNetworkTest, InterstitialWithoutFillReportsTheFailedLoad) {
  AdNetwork::settings().interstitialFill = false;
  AdNetwork::Start("0a1b2c3d");
  AdNetwork::LoadInterstitial();
  Frames(60);
  EXPECT_FALSE(AdNetwork::IsInterstitialReady());
  EXPECT_EQ(events.back(), "InterstitialLoadFailed");
  AdNetwork::ShowInterstitial("Next");
  EXPECT_FALSE(AdNetwork::overlay().isShowing);
}

TEST_F(AdNetworkTest, SecondShowWhileOneIsOnScreenFails) {
  StartAndLoadRewarded();
  AdNetwork::ShowRewardedVideo("First");
  AdNetwork::ShowRewardedVideo("Second");
  Frames(1);
  // The refused show leaves the first ad running and reports its failure as an event of its own.
  EXPECT_EQ(events, (std::vector<std::string>{"RewardedOpened", "RewardedShowFailed"}));
  EXPECT_EQ(infos[1].errorCode, AdNetwork::kErrorAlreadyShowing);
  EXPECT_EQ(AdNetwork::overlay().placement, "First");
}

TEST_F(AdNetworkTest, ANewVideoLoadsAfterEachShow) {
  StartAndLoadRewarded();
  AdNetwork::ShowRewardedVideo("Place");
  ASSERT_TRUE(StepUntil([] { return !AdNetwork::overlay().isShowing; }, 300, "video ends"));
  // The show used up the video, and the next one needs its 30 frames of loading first.
  EXPECT_FALSE(AdNetwork::IsRewardedVideoAvailable());
  EXPECT_TRUE(StepUntil([] { return AdNetwork::IsRewardedVideoAvailable(); }, 60, "next video loaded"));
}

TEST_F(AdNetworkTest, SettingsReadFromJsonSkipBadEntries) {
  auto json = nlohmann::json::parse(R"({"rewardedFill": false, "loadSeconds": 2.5,
      "rewardOrder": "closeThenReward", "autoClose": "yes", "colour": 3})");
  AdNetworkSettings s = AdNetworkSettings::FromJson(json);
  EXPECT_FALSE(s.rewardedFill);
  EXPECT_FLOAT_EQ(s.loadSeconds, 2.5f);
  EXPECT_EQ(s.rewardOrder, AdRewardOrder::CloseThenReward);
  // The value "yes" is not a boolean, so autoClose keeps its default of true. A bad or unknown
  // entry is logged and does not stop the others from being read.
  EXPECT_TRUE(s.autoClose);
  EXPECT_TRUE(log.Contains("\"autoClose\" has a value of the wrong kind"));
  EXPECT_TRUE(log.Contains("unknown setting \"colour\""));
}

TEST_F(AdNetworkTest, UnsubscribedHandlerHearsNothing) {
  int calls = 0;
  int id = AdNetwork::Subscribe(AdEvent::Started, [&](const AdEventInfo&) { ++calls; });
  AdNetwork::Unsubscribe(id);
  AdNetwork::Start("0a1b2c3d");
  Frames(1);
  EXPECT_EQ(calls, 0);
  // The fixture's own handler for the same event still hears it, so unsubscribing by id removes
  // that one handler alone.
  EXPECT_EQ(events, std::vector<std::string>{"Started"});
}

// What the player sees: a full-screen layer with a countdown; a rewarded
// video offers its close button only once the reward is earned, and that
// button closes it; an interstitial can be closed from the start.
TEST_F(AdNetworkTest, APlayingAdIsAFullScreenLayerWithACountdownAndItsCloseButtonComesAfterTheReward) {
  AdNetwork::settings().autoClose = false;
  StartAndLoadRewarded();
  EXPECT_EQ(GameObject::Find(AdOverlayView::kRootName), nullptr) << "no layer while nothing plays";
  AdNetwork::ShowRewardedVideo("Place");
  Frames(2);
  GameObject* layer = GameObject::Find(AdOverlayView::kRootName);
  ASSERT_NE(layer, nullptr);
  auto* canvas = layer->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_GT(canvas->sortingOrder, 1000) << "above the game's canvases";
  Text* countdown = layer->transform()->Find("Panel/Countdown")->gameObject()->GetComponent<Text>();
  EXPECT_EQ(countdown->text, "3");
  // The button is looked up through its parent's transform, which finds it even though it is
  // inactive.
  GameObject* close = layer->transform()->Find("Close")->gameObject();
  EXPECT_FALSE(close->activeSelf()) << "no way out before the reward";
  EXPECT_FALSE(UI::Click("AdOverlay/Close"));
  // With the two frames above, 77 have passed: 3 - 77 / 60 = 1.72 s are left, and the label shows
  // 2, not a value cut down to 1.
  Frames(75);  // 1.25 s more
  EXPECT_EQ(countdown->text, "2");

  ASSERT_TRUE(StepUntil([] { return AdNetwork::overlay().finished; }, 300, "the end of the video"));
  Frames(1);
  EXPECT_TRUE(close->activeSelf());
  EXPECT_EQ(countdown->text, "Reward earned");
  ASSERT_TRUE(UI::Click("AdOverlay/Close"));
  Frames(2);
  EXPECT_EQ(events.back(), "RewardedClosed");
  EXPECT_FALSE(AdNetwork::overlay().isShowing);
  // The layer can no longer be found, so the pointers taken from it above are not used past this
  // point.
  EXPECT_EQ(GameObject::Find(AdOverlayView::kRootName), nullptr) << "the layer goes with the ad";

  AdNetwork::LoadInterstitial();
  ASSERT_TRUE(StepUntil([] { return AdNetwork::IsInterstitialReady(); }, 120, "interstitial loaded"));
  AdNetwork::ShowInterstitial("Level");
  Frames(2);
  ASSERT_NE(GameObject::Find(AdOverlayView::kRootName), nullptr);
  ASSERT_TRUE(UI::Click("AdOverlay/Close")) << "an interstitial may be closed at once";
  Frames(2);
  EXPECT_EQ(events.back(), "InterstitialClosed");
  EXPECT_EQ(GameObject::Find(AdOverlayView::kRootName), nullptr);
}

}  // namespace
