// The session driver on the real game scene: beat rate and speed, which
// peaks become figures, prompt timing, pause and continue, the end of a
// game, the interstitial before every third game and the wait for an
// analysis.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "GameSceneFixture.h"
#include "analysis/ProcessedSongData.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "gameplay/CountIn.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameRevive.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/PlayerLive.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

namespace {

// Builds a synthetic song, loads the real game scene and steps it frame by frame, then reads the
// outcome from the game manager, the `Global` values and the log. Set-up that the scene reads
// while starting, such as `MakeSong`, `RemoveAnalysis`, the game mode or the game count, comes
// before `LoadGame()`. `game()` dereferences the manager's static instance, so it may be called
// only between `LoadGame()` and leaving the scene. `ScheduledBeats()` copies the beat times of the
// figures in scheduling order, which shows the peaks that were accepted. The limits given to
// `StepUntil` count frames, so anything finished by a worker thread is first awaited with
// `WaitForRequests()`.
class SessionDriverTest : public GameSceneTest {
protected:
  GameManager& game() { return *GameManager::instance; }
  std::vector<float> ScheduledBeats() {
    std::vector<float> out;
    for (const NodeAction& a : game().nodeActionTimes) out.push_back(a.nodeActionTime);
    return out;
  }
};

// One song and what it must give. In these rows speed and animation both follow from `runWeight`:
// speed = 4 + 8 * weight and animator speed = 0.8 + 0.8 * weight, so weight 0.1 gives 4.8 and
// 0.88. `bpmCorrection` is added to the measured rate before that, and the two log lines hold the
// rate before and after it.
struct RateCase {
  int peaks;
  int bpmCorrection;
  float speed;
  float runWeight;
  float animatorSpeed;
  const char* measured;
  const char* corrected;
};

class BeatRateTest : public SessionDriverTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(BeatRateTest, ThePeaksOfTheSongSetTheTrackSpeedAndTheDancersAnimation) {
  const RateCase c = GetParam();
  std::vector<float> beats;
  // Spreads the peaks evenly from 0.05 s to just short of 59.95 s, all inside the song. The song
  // lasts exactly one minute, so the number of peaks is the rate: 200 peaks log "bpm = 200".
  for (int i = 0; i < c.peaks; ++i) beats.push_back(0.05f + 59.9f * static_cast<float>(i) / c.peaks);
  MakeSong(1, 60.0f, beats, c.bpmCorrection);
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 5, "the start of play"));
  EXPECT_FLOAT_EQ(Global::g_XMoveVelocity, c.speed);
  EXPECT_FLOAT_EQ(DancerController::instance->animatorWeight, c.runWeight);
  EXPECT_FLOAT_EQ(DancerController::instance->animatorSpeed, c.animatorSpeed);
  EXPECT_EQ(log.Count(c.measured), 1u);
  EXPECT_EQ(log.Count(c.corrected), 1u);
}

// The rows cover the middle of the range, its floor and its top. The last one shows that the
// corrected rate decides: 200 - 30 = 170 falls to the same floor speed of 4.0 as 100 does.
INSTANTIATE_TEST_SUITE_P(Rates, BeatRateTest,
                         ::testing::Values(RateCase{200, 0, 4.8f, 0.1f, 0.88f, "bpm = 200", "bpm值修正  = 200"},
                                           RateCase{100, 0, 4.0f, 0.0f, 0.8f, "bpm = 100", "bpm值修正  = 100"},
                                           RateCase{500, 0, 12.0f, 1.0f, 1.6f, "bpm = 500", "bpm值修正  = 500"},
                                           RateCase{200, -30, 4.0f, 0.0f, 0.8f, "bpm = 200", "bpm值修正  = 170"}));

TEST_F(SessionDriverTest, ARejectedPeakSkipsTheSampleAfterIt) {
  // 0.5 is too close to the start; the stride then jumps over 1.0 to 1.2.
  MakeSong(1, 6.0f, {0.5f, 1.0f, 1.2f, 1.9f});
  LoadGame();
  PlayUntil(2.0f);
  EXPECT_EQ(ScheduledBeats(), (std::vector<float>{1.2f, 1.9f}));
  EXPECT_EQ(game().comboCountTotal, 2);
  ASSERT_FALSE(game().nodeActionTimes.empty());
  // Each figure's `beforTime` is 0.2 s after the beat before it. The first counts from the start
  // of the song, 0 + 0.2, and the second from the beat at 1.2, giving 1.4.
  EXPECT_FLOAT_EQ(game().nodeActionTimes[0].beforTime, 0.2f);
  EXPECT_FLOAT_EQ(game().nodeActionTimes[1].beforTime, 1.4f);
}

TEST_F(SessionDriverTest, NoPromptShowsBeforeTheFirstSecondAndThePromptEndsJustBeforeItsBeat) {
  MakeSong(1, 6.0f, {1.5f});
  LoadGame();
  NodeActionTrigger* prompt = nullptr;
  // A negative value means not shown yet; it ends the loop on the first frame with a visible
  // prompt, and if none comes it fails the `ASSERT_GT` below.
  float shownAt = -1.0f;
  for (int i = 0; i < 120 && shownAt < 0.0f; ++i) {
    Frames(1);
    prompt = NodeActionTrigger::instance;
    // The trigger can exist before its guide does and the guide can exist while inactive, so each
    // is checked before the time is taken.
    if (prompt && prompt->guide && prompt->guide->activeSelf()) shownAt = SongTime();
  }
  ASSERT_GT(shownAt, 1.0f) << "the prompt never showed";
  // Two frames of slack at 60 a second: the prompt has to appear on the first frames after 1 s,
  // not merely some time before the beat.
  EXPECT_LT(shownAt, 1.0f + 2.0f / 60.0f);
  ASSERT_TRUE(prompt->guideAnimator);
  // Its one-second animation is sped up to end 0.1 s before the beat.
  EXPECT_NEAR(prompt->guideAnimator->speed, 1.0f / (1.5f - shownAt - 0.1f), 1e-3f);
}

TEST_F(SessionDriverTest, PeaksMetWhileATurnAroundIsComingOrRunningArePassedOverForGood) {
  // A turn-around at 6 s lasting 2 s: from 2 s on it is less than four
  // seconds ahead, so the beats from 6 s to 11 s give no figures.
  MakeSong(1, 14.0f, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, "Camera/RoundAtSix");
  LoadGame();
  PlayUntil(9.0f);
  EXPECT_FALSE(game().isBeginRound) << "the camera lifts the block when the turn ends";
  PlayUntil(12.5f);
  // Beats 9, 10 and 11 still lay ahead when the turn ended at 8 s, yet they are missing: a peak
  // passed over is not looked at again.
  EXPECT_EQ(ScheduledBeats(), (std::vector<float>{3, 4, 5, 12}));
}

// Continue counts in: the game stays frozen while the song, rewound, leads
// into the moment play stopped with "3", "2", "1" a beat apart; a pause
// during the count stops it, and the next Continue counts again.
TEST_F(SessionDriverTest, PauseFreezesTheSongAndContinueCountsInAndResumesItWhereItStopped) {
  MakeSong(1, 10.0f, {3.0f, 6.0f});
  LoadGame();
  PlayUntil(2.0f);
  ASSERT_TRUE(engine::UI::Click("Canvas/ButtonPause"));
  // Read after the click, so it is the exact moment to which both rounds below must return.
  const float pausedAt = SongTime();
  EXPECT_FALSE(game().isPlay);
  EXPECT_EQ(engine::Time::timeScale, 0.0f);
  // Frames still run at time scale 0, so two seconds of them show that the song itself stands
  // still, and not only the game.
  Frames(120);
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  const float beat = 60.0f / static_cast<float>(game().GetBPM());
  // Gives an empty string when the label object is absent, so "no count on screen" can be compared
  // like any other text.
  auto label = [] {
    engine::GameObject* go = engine::GameObject::Find("Canvas/CountIn/Text");
    return go ? go->GetComponent<engine::Text>()->text : std::string();
  };
  // The first round breaks the count off at "2" and leaves the game paused at `pausedAt`, which is
  // the state the second round needs for its Continue.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "a count stopped by a pause" : "a whole count");
    ASSERT_TRUE(engine::UI::Click("Canvas/PanelPause/ButtonContinue"));
    Frames(1);
    EXPECT_FALSE(game().isPlay) << "the count comes first";
    EXPECT_EQ(engine::Time::timeScale, 0.0f) << "the game stays frozen through it";
    // The lead-in is at least 3.5 beats: one before "3", two from "3" to "1", and half a beat or
    // more after "1". The 0.05 s allows for the frame already stepped.
    EXPECT_LT(SongTime(), pausedAt - 3.0f * beat + 0.05f) << "the song is rewound to lead in";
    if (round == 0) {
      ASSERT_TRUE(StepUntil([&] { return label() == "2"; }, 60 * 3, "the count at 2"));
      ASSERT_TRUE(engine::UI::Click("Canvas/ButtonPause"));
      EXPECT_EQ(label(), "") << "the count is gone";
      EXPECT_FLOAT_EQ(SongTime(), pausedAt) << "the song back where play stopped";
      Frames(60);
      EXPECT_FALSE(game().isPlay);
      continue;
    }
    // The first round logged counts too, so only lines added from here on are compared.
    const size_t before = log.Lines().size();
    std::vector<std::pair<std::string, double>> seen;  // label, frame time it came
    ASSERT_TRUE(StepUntil(
        [&] {
          // Notes a label only when it differs from the last one, which leaves one entry per count
          // with the time of its first frame. Unscaled time is needed because the game clock is
          // frozen during the count.
          if (!label().empty() && (seen.empty() || seen.back().first != label()))
            seen.emplace_back(label(), engine::Time::unscaledTime);
          return game().isPlay;
        },
        60 * 4, "play after the count-in"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "3");
    EXPECT_EQ(seen[1].first, "2");
    EXPECT_EQ(seen[2].first, "1");
    for (size_t i = 1; i < seen.size(); ++i)
      EXPECT_NEAR(seen[i].second - seen[i - 1].second, beat, 1.5 / 60.0) << "a beat apart";
    std::vector<std::string> counts;
    for (size_t i = before; i < log.Lines().size(); ++i)
      if (log.Lines()[i].rfind("count-in ", 0) == 0) counts.push_back(log.Lines()[i]);
    EXPECT_EQ(counts, (std::vector<std::string>{"count-in 3", "count-in 2", "count-in 1"}));
    EXPECT_NEAR(SongTime(), pausedAt, 0.02f) << "play goes on where it stopped";
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_EQ(label(), "");
  }
  Frames(1);
  // The song must also move on at normal pace: one more frame adds 1/60 s.
  EXPECT_NEAR(SongTime(), pausedAt + 1.0f / 60.0f, 0.02f);
  // The log line serves as a counter: a second Continue that did any work would raise it.
  const size_t continues = log.Count(" --- ContinuePlaying ---");
  game().ContinuePlay();  // the song plays already: nothing happens
  EXPECT_EQ(log.Count(" --- ContinuePlaying ---"), continues);
}

// Where the count falls: on the song's beat grid, "1" on the last beat at
// least half a beat before the moment play goes on (so it is seen), the song
// starting a beat before "3".
TEST(CountInPlan, TheCountsSitOnTheSongsBeatsBeforeTheMomentPlayGoesOn) {
  // Beats lie at `firstBeat` + n * `beat`. For 10.3 with beats at 9.6 and 10.1, the later one is
  // only 0.2 s away, less than half a beat (0.25 s), so "1" falls on 9.6; for 10.4 it is 0.3 s
  // away and is used. Negative times lie before the song's start.
  struct Case {
    float resumeAt, beat, firstBeat;
    std::array<float, 3> counts;
  } cases[] = {
      {10.3f, 0.5f, 0.1f, {8.6f, 9.1f, 9.6f}},
      {10.1f, 0.5f, 0.1f, {8.6f, 9.1f, 9.6f}},   // on a beat: "1" a beat before
      {10.4f, 0.5f, 0.1f, {9.1f, 9.6f, 10.1f}},  // more than half a beat after one
      {2.0f, 0.75f, 0.0f, {0.0f, 0.75f, 1.5f}},
      {0.4f, 0.5f, 0.0f, {-1.0f, -0.5f, 0.0f}},  // near the start: silence first
      {5.0f, 0.0f, 0.0f, {3.5f, 4.0f, 4.5f}},    // no beat rate: 120 a minute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resumeAt);
    const CountIn::Plan plan = CountIn::MakePlan(c.resumeAt, c.beat, c.firstBeat);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(plan.counts[i], c.counts[i], 1e-4f);
    // The plan falls back to 0.5 s for a beat of zero, so the expected start must use the same
    // value; for that row it is 3.5 - 0.5 = 3.0.
    const float beat = c.beat > 0 ? c.beat : 0.5f;
    EXPECT_NEAR(plan.start, c.counts[0] - beat, 1e-4f);
    // The small allowance matters for rows where float rounding could push a count just over the
    // half-beat limit.
    EXPECT_LE(plan.counts[2], c.resumeAt - 0.5f * beat + 1e-4f);
  }
}

TEST_F(SessionDriverTest, LosingTheLastLifeWithTheReviveUsedUpEndsTheGameLost) {
  // Seven lives and no input: the beats from 2 s to 8 s already use them up, so the game ends well
  // before the song's 20 s and within the 15 s limit.
  MakeSong(1, 20.0f, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 5, "the start of play"));
  // Set on the running manager, as there is none until the scene is loaded. With a revive left,
  // the last life would lead to the offer and not to a result.
  game().reviveCount = 0;
  ASSERT_TRUE(StepUntil([&] { return Global::resultParameter.has_value(); }, 60 * 15, "the end of the game"));
  EXPECT_EQ(Global::resultParameter->playerLives, 0);
  EXPECT_EQ(Global::resultParameter->comboCount, 0);
  EXPECT_EQ(log.Count("Video2 激励成功"), 0u);
  EXPECT_FALSE(GameRevive::instance && GameRevive::instance->isShown()) << "no revive was offered";
}

TEST_F(SessionDriverTest, ASongWhosePeaksNeverQualifyPlaysToItsEndWithoutFigures) {
  MakeQuietSong(1, 4.0f);
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return Global::resultParameter.has_value(); }, 60 * 6, "the end of the song"));
  EXPECT_EQ(Global::resultParameter->comboTotal, 0);
  EXPECT_EQ(Global::resultParameter->playerLives, 7);
  // Exactly one line, so the end of the song is handled once and not again on following frames.
  EXPECT_EQ(log.Count("歌曲结束了"), 1u);
}

TEST_F(SessionDriverTest, TheThirdGameWaitsForAReadyInterstitialToClose) {
  // The ad service is initialised before an interstitial is requested, and the load takes frames,
  // so it must be ready before the scene starts and asks for it.
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  engine::AdNetwork::LoadInterstitial();
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::IsInterstitialReady(); }, 600, "an interstitial to load"));
  // Two games already played make this one the third; the count is raised before the interstitial
  // closes, as the check for 3 shows.
  Global::g_gameTimes = 2;
  MakeSong(1, 10.0f, {3.0f});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::overlay().isShowing; }, 10, "the interstitial"));
  EXPECT_EQ(Global::g_gameTimes, 3);
  EXPECT_FALSE(game().isPlay);
  EXPECT_FLOAT_EQ(SongTime(), 0.0f);
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 60 * 10, "play after the interstitial"));
  EXPECT_EQ(log.Count("Insert 被关闭"), 1u);
  // The music follows on the next frame, once play's first picture is out.
  EXPECT_FALSE(game().audioSource->isPlaying());
  EXPECT_TRUE(StepUntil([&] { return game().audioSource->isPlaying(); }, 2, "the music"));
}

TEST_F(SessionDriverTest, WithoutAReadyInterstitialTheThirdGameStartsAtOnce) {
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  // The sixth game is also a multiple of three, so an interstitial is due, but this test loads
  // none. Play must start within three frames and not wait for one.
  Global::g_gameTimes = 5;
  MakeSong(1, 10.0f, {3.0f});
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 3, "the start of play"));
  EXPECT_EQ(Global::g_gameTimes, 6);
  EXPECT_FALSE(engine::AdNetwork::overlay().isShowing);
}

TEST_F(SessionDriverTest, TheBeatCaptureModePlaysAtTheTutorialSpeedWithoutFiguresOrAnalysis) {
  MakeSong(1, 6.0f, {2.0f, 3.0f});
  RemoveAnalysis(1);
  LoadGame();
  ASSERT_TRUE(ProcessedSongData::instance);
  // Set before this test steps a frame, so that the start of the session already sees it;
  // otherwise the removed analysis would make the game wait.
  ProcessedSongData::instance->isEditor = true;
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 3, "play without an analysis"));
  EXPECT_FALSE(game().isWaitingForAnalysis());
  EXPECT_FLOAT_EQ(Global::g_XMoveVelocity, 8.0f);
  // Runs past both peaks, at 2 s and 3 s, so the zero below is not just a matter of stopping
  // early.
  PlayUntil(4.0f);
  EXPECT_EQ(ScheduledFigures(), 0);
}

TEST_F(SessionDriverTest, ASongWithoutAnalysisIsAnalysedWhileTheLoadingIndicatorShows) {
  MakeSong(1, 3.0f, {1.0f});
  RemoveAnalysis(1);
  LoadGame();
  Frames(1);
  ASSERT_TRUE(game().isWaitingForAnalysis());
  EXPECT_FALSE(game().isPlay);
  EXPECT_TRUE(game().LoadingObj->activeSelf());
  // Blocks until the worker is done. Its duration is real time, and three stepped frames could
  // otherwise pass before the list exists.
  ProcessedSongSpectral::instance->WaitForRequests();
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 3, "play on the physics step after the analysis"));
  EXPECT_FALSE(game().LoadingObj->activeSelf());
  EXPECT_TRUE(std::filesystem::exists(dataDir / "process" / "test_song_1")) << "the analysis file is written";
}

TEST_F(SessionDriverTest, LeavingTheGameDuringItsAnalysisIsSafeWhenTheListArrivesLater) {
  MakeSong(1, 3.0f, {1.0f});
  RemoveAnalysis(1);
  LoadGame();
  Frames(1);
  ASSERT_TRUE(game().isWaitingForAnalysis());
  // Leaves while the request is still open, so the list arrives when the manager that asked for it
  // is gone.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
  EXPECT_EQ(GameManager::instance, nullptr);
  ASSERT_TRUE(ProcessedSongSpectral::instance) << "the analysis outlives the game scene";
  ProcessedSongSpectral::instance->WaitForRequests();
  // Gives the late result frames in which to be delivered, with no `GameManager` instance to
  // receive it.
  Frames(30);
  EXPECT_TRUE(std::filesystem::exists(dataDir / "process" / "test_song_1"));
}

TEST_F(SessionDriverTest, ATutorialWithoutItsRowsSaysSoAndLeadsBackToTheTitle) {
  MakeSong(1, 3.0f, {1.0f});
  Global::gameMode = GameMode::Guide;  // no catalogue: the tutorial's rows cannot be read
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find("Canvas/TipsPanel(Clone)") != nullptr; }, 3,
                        "the tip about the tutorial"));
  EXPECT_FALSE(game().isPlay);
  EXPECT_FALSE(game().LoadingObj->activeSelf());
  // The button only begins the way back; the scene changes some frames later, hence the separate
  // wait.
  ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/OneButton/OKButton"));
  ASSERT_TRUE(StepUntil([] { return engine::SceneManager::GetActiveScene().name == "GameLogoScene"; }, 120,
                        "the way back to the title"));
}

TEST_F(SessionDriverTest, ContinuingFromThePausePanelWhileTheSongIsAnalysedDoesNotStartAnEmptyGame) {
  MakeSong(1, 3.0f, {1.5f});
  RemoveAnalysis(1);
  LoadGame();
  Frames(1);
  ASSERT_TRUE(game().isWaitingForAnalysis());
  ASSERT_TRUE(engine::UI::Click("Canvas/ButtonPause"));
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelPause/ButtonContinue"));
  // Continue releases the frozen clock even though there is nothing to play yet. Play must not
  // follow from that, since the list is still missing.
  EXPECT_EQ(engine::Time::timeScale, 1.0f);
  Frames(10);
  EXPECT_FALSE(game().isPlay) << "play waits for the list";
  EXPECT_TRUE(game().LoadingObj->activeSelf());
  EXPECT_FLOAT_EQ(game().songPlayTime, 0.0f);
  ProcessedSongSpectral::instance->WaitForRequests();
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 3, "play on the physics step after the analysis"));
  // The early Continue and the later real start together count as one game.
  EXPECT_EQ(Global::g_gameTimes, 1);
}

TEST_F(SessionDriverTest, AnAnalysisThatFailsSaysSoAndLeadsBackToTheMenu) {
  MakeSong(1, 3.0f, {1.0f});
  // A file where the analysis folder should be: the list cannot be written.
  std::filesystem::remove_all(dataDir / "process");
  { std::ofstream(dataDir / "process") << "not a folder"; }
  LoadGame();
  Frames(1);
  ASSERT_TRUE(game().isWaitingForAnalysis());
  // A failed request has to be reported as finished too, or the game would stay on its loading
  // indicator.
  ProcessedSongSpectral::instance->WaitForRequests();
  ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find("Canvas/TipsPanel(Clone)") != nullptr; }, 3,
                        "the tip about the failed analysis"));
  EXPECT_FALSE(game().isWaitingForAnalysis());
  EXPECT_FALSE(game().isPlay);
  EXPECT_FALSE(game().LoadingObj->activeSelf());
  EXPECT_EQ(Global::g_gameTimes, 0) << "a game that never started is not counted";
  ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/OneButton/OKButton"));
  ASSERT_TRUE(StepUntil([] { return engine::SceneManager::GetActiveScene().name == "MainScene"; }, 120,
                        "the way back to the menu"));
  EXPECT_TRUE(Global::isGameBack) << "the menu reopens the page the player came from";
  EXPECT_FALSE(Global::resultParameter.has_value());
}

}  // namespace
