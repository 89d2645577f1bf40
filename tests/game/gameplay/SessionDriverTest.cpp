// The session driver on the real game scene: beat rate and speed, which
// peaks become figures, prompt timing, pause and continue, the end of a
// game, the interstitial before every third game and the wait for an
// analysis.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GameSceneFixture.h"
#include "analysis/ProcessedSongData.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/UI.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameRevive.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/PlayerLive.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

namespace {

// Runs the game scene on songs whose beats are chosen to the tenth of a second and checks what
// GameManager makes of them. A test writes the song, loads the scene, steps frames until a song
// time or a condition is reached, and then reads the manager, the globals and the log. Order
// matters: the game counter, the game mode, the ad setup and a removed analysis have to be in
// place before LoadGame, while objects of the scene can only be changed after it and before the
// first frames. Tests without an analysis file use WaitForRequests to let the worker finish.
class SessionDriverTest : public GameSceneTest {
protected:
  // The instance is looked up on each call, so this is valid only between LoadGame and leaving the
  // scene.
  GameManager& game() { return *GameManager::instance; }
  // Gives the beats that became figures, in the order they were scheduled, so a passed-over beat
  // shows as a gap.
  std::vector<float> ScheduledBeats() {
    std::vector<float> out;
    for (const NodeAction& a : game().nodeActionTimes) out.push_back(a.nodeActionTime);
    return out;
  }
};

// One row holds the song's peaks and correction, then the values expected from them and the two
// log lines, before and after the correction. In the rows used, speed is 4 + 8 * runWeight and
// animatorSpeed is 0.8 + 0.8 * runWeight: a weight of 0.1 gives 4.8 and 0.88.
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
  // The song lasts one minute, so the number of peaks is also the rate per minute. They are spread
  // evenly and stay inside the song: with 200 peaks the last falls at about 59.65 s.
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

// The last row measures 200 and is corrected by -30 to 170, which gives the same lowest speed of
// 4.0 as a rate of 100. The correction is therefore applied before the speed is chosen.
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
  // The beat at 1.0 would have been far enough from the start by itself; it is missing only
  // because the refused 0.5 took it along. 1.9 is 0.7 s after 1.2 and is accepted.
  EXPECT_EQ(ScheduledBeats(), (std::vector<float>{1.2f, 1.9f}));
  EXPECT_EQ(game().comboCountTotal, 2);
  ASSERT_FALSE(game().nodeActionTimes.empty());
  // Both values lie 0.2 s after the figure before: 0 + 0.2 for the first, and 1.2 + 0.2 = 1.4 for
  // the second.
  EXPECT_FLOAT_EQ(game().nodeActionTimes[0].beforTime, 0.2f);
  EXPECT_FLOAT_EQ(game().nodeActionTimes[1].beforTime, 1.4f);
}

TEST_F(SessionDriverTest, NoPromptShowsBeforeTheFirstSecondAndThePromptEndsJustBeforeItsBeat) {
  MakeSong(1, 6.0f, {1.5f});
  LoadGame();
  NodeActionTrigger* prompt = nullptr;
  float shownAt = -1.0f;
  // The loop stops at the first frame with a visible prompt. The instance is read again every
  // frame because it may not exist yet, and -1 stands for not shown.
  for (int i = 0; i < 120 && shownAt < 0.0f; ++i) {
    Frames(1);
    prompt = NodeActionTrigger::instance;
    if (prompt && prompt->guide && prompt->guide->activeSelf()) shownAt = SongTime();
  }
  ASSERT_GT(shownAt, 1.0f) << "the prompt never showed";
  // The prompt has to come within two frames of the first second.
  EXPECT_LT(shownAt, 1.0f + 2.0f / 60.0f);
  // The speed is worked out from the time it was really shown: at 1.0167 s, 1.5 - 1.0167 - 0.1
  // leaves about 0.383 s and a speed near 2.61.
  ASSERT_TRUE(prompt->guideAnimator);
  // Its one-second animation is sped up to end 0.1 s before the beat.
  EXPECT_NEAR(prompt->guideAnimator->speed, 1.0f / (1.5f - shownAt - 0.1f), 1e-3f);
}

TEST_F(SessionDriverTest, PeaksMetWhileATurnAroundIsComingOrRunningArePassedOverForGood) {
  // A turn-around at 6 s lasting 2 s: from 2 s on it is less than four
  // seconds ahead, so the beats from 6 s to 11 s give no figures.
  MakeSong(1, 14.0f, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, "Camera/RoundAtSix");
  LoadGame();
  // The turn ends at 8 s, so at 9 s the block must be gone.
  PlayUntil(9.0f);
  EXPECT_FALSE(game().isBeginRound) << "the camera lifts the block when the turn ends";
  PlayUntil(12.5f);
  // Beats are met four seconds ahead. Those at 3, 4 and 5 are taken before 2 s, when the block
  // begins, and the one at 12 is met only as the turn ends at 8 s.
  EXPECT_EQ(ScheduledBeats(), (std::vector<float>{3, 4, 5, 12}));
}

TEST_F(SessionDriverTest, PauseFreezesTheSongAndContinueResumesItWhereItStopped) {
  MakeSong(1, 10.0f, {3.0f, 6.0f});
  LoadGame();
  PlayUntil(2.0f);
  ASSERT_TRUE(engine::UI::Click("Canvas/ButtonPause"));
  const float pausedAt = SongTime();
  EXPECT_FALSE(game().isPlay);
  EXPECT_EQ(engine::Time::timeScale, 0.0f);
  // Two seconds of frames pass while the time scale is 0, and the song must not move at all.
  Frames(120);
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelPause/ButtonContinue"));
  EXPECT_TRUE(game().isPlay);
  EXPECT_EQ(engine::Time::timeScale, 1.0f);
  Frames(1);
  // Exactly one frame of song has passed, so the time spent in the pause is not caught up.
  EXPECT_NEAR(SongTime(), pausedAt + 1.0f / 60.0f, 1e-4f);
  game().ContinuePlay();  // the song plays already: nothing happens
  EXPECT_EQ(log.Count(" --- ContinuePlaying ---"), 1u);
}

TEST_F(SessionDriverTest, LosingTheLastLifeWithTheReviveUsedUpEndsTheGameLost) {
  MakeSong(1, 20.0f, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 5, "the start of play"));
  // Set once play has begun and before the first beat is missed, so the last life finds no revive
  // left.
  game().reviveCount = 0;
  // Ten unanswered beats stand against seven lives. The limit of 15 s is shorter than the 20 s
  // song, so only a loss can give the result in time.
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
  // All seven lives are left: without figures there is nothing to miss.
  EXPECT_EQ(Global::resultParameter->playerLives, 7);
  EXPECT_EQ(log.Count("歌曲结束了"), 1u);
}

TEST_F(SessionDriverTest, TheThirdGameWaitsForAReadyInterstitialToClose) {
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  // The interstitial is loaded and ready before the scene starts, because the game does not wait
  // for one that is still loading.
  engine::AdNetwork::LoadInterstitial();
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::IsInterstitialReady(); }, 600, "an interstitial to load"));
  // The counter goes up when the game starts, so 2 makes this the third game.
  Global::g_gameTimes = 2;
  MakeSong(1, 10.0f, {3.0f});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::overlay().isShowing; }, 10, "the interstitial"));
  EXPECT_EQ(Global::g_gameTimes, 3);
  EXPECT_FALSE(game().isPlay);
  // The song has not started behind the ad, so no beat is lost to it.
  EXPECT_FLOAT_EQ(SongTime(), 0.0f);
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 60 * 10, "play after the interstitial"));
  EXPECT_EQ(log.Count("Insert 被关闭"), 1u);
  EXPECT_TRUE(game().audioSource->isPlaying());
}

TEST_F(SessionDriverTest, WithoutAReadyInterstitialTheThirdGameStartsAtOnce) {
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  // From 5 the counter goes to 6, again a multiple of three, but no interstitial was loaded. Play
  // has to begin within three frames.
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
  // The object comes with the scene, and the flag has to be set before the first frame decides
  // whether to wait for an analysis.
  ProcessedSongData::instance->isEditor = true;
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 3, "play without an analysis"));
  EXPECT_FALSE(game().isWaitingForAnalysis());
  EXPECT_FLOAT_EQ(Global::g_XMoveVelocity, 8.0f);
  // Both beats, at 2 and 3 s, have passed by now, so a count of zero does not come from looking
  // too early.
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
  // Blocks until the worker has finished. The game learns of the list only in the frames after it,
  // which is why play is awaited separately.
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
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
  // From here on game() may not be used, as there is no manager to refer to.
  EXPECT_EQ(GameManager::instance, nullptr);
  ASSERT_TRUE(ProcessedSongSpectral::instance) << "the analysis outlives the game scene";
  ProcessedSongSpectral::instance->WaitForRequests();
  // These frames give the late list the chance to be delivered while no game is there to receive
  // it.
  Frames(30);
  EXPECT_TRUE(std::filesystem::exists(dataDir / "process" / "test_song_1"));
}

TEST_F(SessionDriverTest, ATutorialWithoutItsRowsSaysSoAndLeadsBackToTheTitle) {
  MakeSong(1, 3.0f, {1.0f});
  // The mode is read when the scene starts, so it is set before LoadGame.
  Global::gameMode = GameMode::Guide;  // no catalogue: the tutorial's rows cannot be read
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find("Canvas/TipsPanel(Clone)") != nullptr; }, 3,
                        "the tip about the tutorial"));
  EXPECT_FALSE(game().isPlay);
  EXPECT_FALSE(game().LoadingObj->activeSelf());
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
  // Continuing gives time back its normal rate but must not set isPlay, as the beat list is still
  // empty. The song time stays at 0 until the list arrives.
  EXPECT_EQ(engine::Time::timeScale, 1.0f);
  Frames(10);
  EXPECT_FALSE(game().isPlay) << "play waits for the list";
  EXPECT_TRUE(game().LoadingObj->activeSelf());
  EXPECT_FLOAT_EQ(game().songPlayTime, 0.0f);
  ProcessedSongSpectral::instance->WaitForRequests();
  ASSERT_TRUE(StepUntil([&] { return game().isPlay; }, 3, "play on the physics step after the analysis"));
  // The game is counted once, when play really starts; the click on continue adds nothing.
  EXPECT_EQ(Global::g_gameTimes, 1);
}

// The folder is removed first because it already holds the analysis that MakeSong wrote. The inner
// braces close the stream, so the plain file is on disk before the game loads and asks for a list.
TEST_F(SessionDriverTest, AnAnalysisThatFailsSaysSoAndLeadsBackToTheMenu) {
  MakeSong(1, 3.0f, {1.0f});
  // A file where the analysis folder should be: the list cannot be written.
  std::filesystem::remove_all(dataDir / "process");
  { std::ofstream(dataDir / "process") << "not a folder"; }
  LoadGame();
  Frames(1);
  ASSERT_TRUE(game().isWaitingForAnalysis());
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
  // No result may be left behind, since no game was played.
  EXPECT_FALSE(Global::resultParameter.has_value());
}

}  // namespace
