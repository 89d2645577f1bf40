// Whole games as the command line plays them: from the state a menu sets
// to the graded result scene, with the bot, without input, with a revive,
// replayed from a recording; the built-in songs and the tutorial when the
// build's catalogue and songs are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "GameSceneFixture.h"
#include "data/CatalogueLoader.h"
#include "data/DataRows.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/UI.h"
#include "gameplay/DancerController.h"
#include "gameplay/DifficultyChart.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameRevive.h"
#include "gameplay/HeadlessPlay.h"
#include "gameplay/HitErrorBar.h"
#include "gameplay/HitJudge.h"
#include "gameplay/PlayerLive.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

// Each test prepares a song, hands PlayOptions to a HeadlessPlay and lets Play drive it: Begin
// starts the game, BeforeFrame runs as frames are stepped, and Summary gives the line of text that
// is compared once finished() is true. What the driver does not tell is read from the log, the
// active scene and the globals. The test that looks inside the revive offer leaves the driver out
// and clicks through the scene itself. The song has to exist before Begin, because Begin refuses
// one it cannot find or decode. Tests of the shipped songs are skipped when InstallCatalogue finds
// none.
constexpr const char* kTipOk = "Canvas/TipsPanel(Clone)/OneButton/OKButton";

class HeadlessPlayTest : public GameSceneTest {
protected:
  // A 30-second song with a beat every 0.75 s from 2 s on.
  void MakeBeatSong() {
    // The loop gives 35 beats, the last at 27.5 s, which leaves 2.5 s of song after it. The step
    // of 0.75 is exact in binary, so the times do not drift.
    std::vector<float> beats;
    for (float t = 2.0f; t < 28.0f; t += 0.75f) beats.push_back(t);
    MakeSong(1, 30.0f, beats);
  }
  // Plays until graded; fails with `what` after `seconds` of game.
  std::string Play(HeadlessPlay& play, const std::string& what, float seconds = 120.0f) {
    // ADD_FAILURE is used because the fatal ASSERT macros need a function that returns void. The
    // caller goes on with an empty summary.
    if (!play.Begin()) {
      ADD_FAILURE() << "the game did not start: " << what;
      return {};
    }
    // A song without a prepared file is analysed on a worker in wall-clock
    // time; frames stepped meanwhile do not move the song, so that wait is
    // bounded by real time and the game by its frame budget.
    auto playing = [&] { return (GameManager::instance && GameManager::instance->isPlay) || play.finished(); };
    // finished() also ends this wait, so a game that is over before isPlay is seen does not use up
    // the 120 real seconds.
    if (!StepUntilRealTime(playing, 120.0, "the song to play: " + what, [&] { play.BeforeFrame(); })) return {};
    StepUntil(
        [&] {
          // The driver gets its turn inside the condition, so finished() is read after it has
          // acted. The default budget of 120 s comes to 7200 frames.
          play.BeforeFrame();
          return play.finished();
        },
        static_cast<int>(seconds * 60.0f), what);
    return play.Summary();
  }
  // The build's catalogue and songs, installed into this test's data folder.
  bool InstallCatalogue() {
    // A missing Base folder is answered with false before the loader runs, and the callers turn
    // that into a skip, not a failure. A catalogue that loads but holds no songs counts as missing
    // too.
    if (!fs::exists(engine::Application::packagePath() / "Base")) return false;
    return CatalogueLoader::StartUp() && !Global::g_DictSongs.empty();
  }
};

TEST_F(HeadlessPlayTest, TheBotPlaysASongToAnSGrade) {
  MakeBeatSong();
  PlayOptions options;
  options.autoplay = true;
  HeadlessPlay play(options);
  const std::string summary = Play(play, "the graded result");
  ASSERT_TRUE(play.result());
  const int figures = play.result()->comboTotal;
  EXPECT_GT(figures, 20);
  // Today's fields first and in their order (scripts read them), the timing after them.
  const std::string fields = fmt::format("result: song=1 grade=S lives=7 hits={0}/{0} maxCombo={0} ", figures);
  EXPECT_EQ(summary.substr(0, fields.size()), fields);
  EXPECT_NE(summary.find(fmt::format(" accuracy=100.0% perfect={} great=0 good=0 wide=0 miss=0 stray=0 ", figures)),
            std::string::npos)
      << summary;
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "GameOverScene");
}

TEST_F(HeadlessPlayTest, WithoutInputTheLivesRunOutAndGivingUpEndsTheGameLost) {
  MakeBeatSong();
  HeadlessPlay play(PlayOptions{});
  const std::string summary = Play(play, "the graded result");
  EXPECT_EQ(log.Count("玩家死亡，游戏结束"), 1u) << "the last life went once, and the revive was offered";
  // The prefix stops at the slash because the number of figures met before the loss is not what
  // this test fixes.
  EXPECT_TRUE(summary.starts_with("result: song=1 grade=E lives=0 hits=0/")) << summary;
  EXPECT_FALSE(play.revived());
}

TEST_F(HeadlessPlayTest, ARewardedVideoBringsAllLivesBackAndPlayGoesOnWhenTheTipIsConfirmed) {
  MakeBeatSong();
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  LoadGame();
  ASSERT_TRUE(StepUntil(
      [] { return GameRevive::instance && GameRevive::instance->hasStarted() && GameRevive::instance->isShown(); },
      60 * 30, "the revive offer"));
  GameManager& game = *GameManager::instance;
  EXPECT_FALSE(game.isPlay);
  EXPECT_EQ(engine::Time::timeScale, 0.0f);
  EXPECT_EQ(PlayerLive::instance->totalLive, 0);
  const float stoppedAt = SongTime();

  ASSERT_TRUE(engine::UI::Click("Canvas/PanelRevive/ButtonRevive"));
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::overlay().isShowing; }, 60, "the rewarded video"));
  ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find(kTipOk) != nullptr; }, 60 * 10, "the revive tip"));
  EXPECT_EQ(PlayerLive::instance->totalLive, 7);
  for (const auto& icon : PlayerLive::instance->lives) EXPECT_TRUE(icon->activeSelf());
  EXPECT_FALSE(game.isPlay) << "the game waits for the tip";
  EXPECT_FLOAT_EQ(SongTime(), stoppedAt);

  ASSERT_TRUE(engine::UI::Click(kTipOk));
  ASSERT_TRUE(StepUntil([&] { return game.isPlay; }, 60 * 4, "play after the count-in"));
  EXPECT_TRUE(log.Contains("count-in 1"));
  EXPECT_NEAR(SongTime(), stoppedAt, 0.05f) << "play goes on where the lives ran out";
  EXPECT_EQ(engine::Time::timeScale, 1.0f);
  Frames(30);
  EXPECT_GT(SongTime(), stoppedAt + 0.4f);
  EXPECT_EQ(game.reviveCount, 0);
}

TEST_F(HeadlessPlayTest, AnsweringWithTheVideoRevivesOnceAndTheSecondLossEndsTheGame) {
  MakeBeatSong();
  PlayOptions options;
  options.revive = ReviveAnswer::Video;
  HeadlessPlay play(options);
  const std::string summary = Play(play, "the graded result");
  EXPECT_TRUE(play.revived());
  EXPECT_EQ(log.Count("Video2 激励成功"), 1u);
  // The first loss is answered by the video and the second ends the game, so the death line comes
  // twice but the reward line once.
  EXPECT_EQ(log.Count("玩家死亡，游戏结束"), 2u);
  EXPECT_TRUE(summary.starts_with("result: song=1 grade=E lives=0 ")) << summary;
}

TEST_F(HeadlessPlayTest, WhenNoRewardedVideoComesTheReviveIsDeclinedAfterAFewRequests) {
  MakeBeatSong();
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  // Set after INIT, this leaves the revive without a video, so the driver has to give up by itself
  // for Play to finish within its budget.
  engine::AdNetwork::settings().rewardedFill = false;
  PlayOptions options;
  options.revive = ReviveAnswer::Video;
  HeadlessPlay play(options);
  const std::string summary = Play(play, "the graded result");
  EXPECT_EQ(log.Count("Video2 激励成功"), 0u);
  EXPECT_TRUE(log.Contains("no rewarded video came for the revive"));
  EXPECT_TRUE(summary.starts_with("result: song=1 grade=E lives=0 ")) << summary;
}

TEST_F(HeadlessPlayTest, AReplayedRecordingGivesTheSameGame) {
  MakeBeatSong();
  const std::string recording = (dataDir / "touches.json").string();
  std::string recorded;
  {
    // The inner scope destroys the recording driver before the replay opens the file.
    PlayOptions options;
    options.autoplay = true;
    options.recordFile = recording;
    HeadlessPlay play(options);
    recorded = Play(play, "the recorded game");
  }
  ASSERT_TRUE(fs::exists(recording));
  PlayOptions options;
  // Autoplay stays off here, so the recorded touches are the only input.
  options.inputFile = recording;
  HeadlessPlay replay(options);
  EXPECT_EQ(Play(replay, "the replayed game"), recorded);
  // Play returns an empty string when it fails, and two empty strings would be equal. The grade
  // shows that a real, won game was compared.
  EXPECT_TRUE(recorded.find("grade=S") != std::string::npos) << recorded;
}

// The three players of the rules, over a whole game each: the bot on the
// beat, a human-like one off it by a normal error of sd 40 ms, and the
// eyes-closed spammer (tap, up, right every 0.15 s). Classic lets all three
// through as it always has; Precise tells them apart.
TEST_F(HeadlessPlayTest, ThePlayersGradeUnderEachRuleSetAsTheirTimingDeserves) {
  struct Case {
    AutoPlayer::Style bot;
    RuleSet rules;
    const char* best;   // the best grade allowed
    const char* worst;  // the worst grade allowed
  };
  const Case cases[] = {
      {AutoPlayer::Style::Exact, RuleSet::Classic, "S", "S"},
      {AutoPlayer::Style::Jittered, RuleSet::Classic, "S", "S"},
      {AutoPlayer::Style::Spam, RuleSet::Classic, "S", "S"},
      {AutoPlayer::Style::Exact, RuleSet::Precise, "S", "S"},
      {AutoPlayer::Style::Jittered, RuleSet::Precise, "S", "A"},
      {AutoPlayer::Style::Spam, RuleSet::Precise, "D", "E"},
  };
  const std::string order = "SABCDE";
  MakeBeatSong();
  for (const Case& c : cases) {
    PlayOptions options;
    options.autoplay = true;
    options.bot = c.bot;
    options.rules = c.rules;
    HeadlessPlay play(options);
    const std::string summary = Play(play, "a judged game");
    ASSERT_TRUE(play.grade()) << summary;
    const size_t rank = order.find(ResultTypeName(*play.grade()));
    EXPECT_GE(rank, order.find(c.best)) << summary;
    EXPECT_LE(rank, order.find(c.worst)) << summary;
    EXPECT_NE(summary.find(" rules=" + RuleSetName(c.rules) + " "), std::string::npos) << summary;
    if (c.bot == AutoPlayer::Style::Exact) {
      // On the beat to within a frame.
      EXPECT_EQ(play.result()->judgement.perfect, play.result()->comboTotal) << summary;
      EXPECT_LT(std::abs(play.result()->judgement.MeanMs()), 9.0) << summary;
    }
    if (c.bot == AutoPlayer::Style::Jittered) {
      EXPECT_NEAR(play.result()->judgement.SdMs(), 40.0, 12.0) << summary;
    }
  }
}

TEST_F(HeadlessPlayTest, EachHitDropsATickOnTheErrorBarAndNamesItsTierBesideTheDancer) {
  MakeBeatSong();
  PlayOptions options;
  options.autoplay = true;
  options.bot = AutoPlayer::Style::Jittered;
  HeadlessPlay play(options);
  ASSERT_TRUE(play.Begin());
  ASSERT_TRUE(StepUntil(
      [&] {
        play.BeforeFrame();
        return DancerController::instance && DancerController::instance->comboCount >= 4;
      },
      60 * 30, "four hits"));
  HitErrorBar* bar = HitErrorBar::instance;
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(bar->visibleTicks(), 1);
  const std::string label = bar->shownLabel();
  EXPECT_TRUE(label == "Perfect" || label == "Great" || label == "Good") << label;
  // Ticks stay within the bar, early to the left and late to the right.
  EXPECT_LE(std::abs(bar->newestTickX()), bar->width * 0.5f);
  const std::vector<float>& errors = HitJudge::instance->Summary().errorsMs;
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(bar->newestTickX() > 0.0f, errors.back() > 0.0f);
  // Ticks and the name fade away after a few seconds without hits.
  Frames(static_cast<int>(bar->tickLife * 60.0f) + 5);
  EXPECT_EQ(bar->shownLabel(), "");
  EXPECT_EQ(bar->visibleTicks(), 0);
}

TEST_F(HeadlessPlayTest, EachDifficultyPlaysItsChartOfTheSameAnalysisAndEasyHasFewestFigures) {
  // Onsets on the beat (1.2 s) and the off-beat, the song growing louder:
  // Normal's gap leaves the off-beats out.
  std::vector<float> beats;
  for (float t = 2.0f; t < 28.0f; t += 0.6f) beats.push_back(t);
  MakeSong(1, 30.0f, beats);
  std::vector<SpectralFluxInfo> samples;
  for (float t = 0.0f; t < 29.0f; t += 0.05f) {
    SpectralFluxInfo s;
    s.time = t;
    s.spectralFlux = 1.0f + t;
    samples.push_back(s);
  }
  for (float b : beats) {
    SpectralFluxInfo s;
    s.time = b + 0.001f;
    s.spectralFlux = 1.0f + b;
    s.prunedSpectralFlux = s.spectralFlux;
    s.isPeak = true;
    samples.push_back(s);
  }
  std::sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  WriteAnalysis(1, samples);
  std::map<Difficulty, int> figures;
  for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
    PlayOptions options;
    options.autoplay = true;
    options.difficulty = d;
    HeadlessPlay play(options);
    const std::string summary = Play(play, "a game of " + DifficultyName(d));
    ASSERT_TRUE(play.result()) << summary;
    EXPECT_NE(summary.find("grade=S "), std::string::npos) << summary;
    EXPECT_NE(summary.find(" difficulty=" + DifficultyName(d)), std::string::npos) << summary;
    figures[d] = play.result()->comboTotal;
    // The quiet camera never turns, so every chosen onset is laid out.
    EXPECT_EQ(figures[d], static_cast<int>(DifficultyChart::Choose(samples, d).size())) << summary;
  }
  EXPECT_LT(figures[Difficulty::Easy], figures[Difficulty::Normal]);
  EXPECT_GE(figures[Difficulty::Hard], figures[Difficulty::Normal]);
}

TEST_F(HeadlessPlayTest, ASongWhoseAudioCannotBeDecodedDoesNotLeaveTheCurrentScene) {
  MakeBeatSong();
  const fs::path broken = ResourcesDir() / "Music" / "Broken.ogg";
  fs::create_directories(broken.parent_path());
  std::ofstream(broken) << "this is not a song";
  // The title reads the catalogue afresh; the broken song is put in after it.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
  // The path has no extension and is relative to the resources folder, where Broken.ogg was
  // written.
  Global::g_DictSongs[1].songLoadPath = "Music/Broken";
  HeadlessPlay play(PlayOptions{});
  EXPECT_FALSE(play.Begin());
  EXPECT_EQ(log.Count("没有获取到音乐文件。。"), 1u);
  // A scene change asked for by Begin would take effect within these frames, so the name is
  // checked after them.
  Frames(5);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "GameLogoScene");
}

TEST_F(HeadlessPlayTest, AnUnknownSongIsRefused) {
  PlayOptions options;
  options.songId = 404;
  HeadlessPlay play(options);
  EXPECT_FALSE(play.Begin());
  EXPECT_TRUE(log.Contains("there is no built-in song with id 404"));
}

TEST_F(HeadlessPlayTest, TheBotReachesSOnEveryBuiltInSong) {
  if (!InstallCatalogue()) GTEST_SKIP() << "the build's catalogue and songs are not generated";
  std::vector<int> ids;
  // The ids are copied first so that no iterator into g_DictSongs is held while games run and
  // scenes may read the catalogue again.
  for (const auto& [id, song] : Global::g_DictSongs) ids.push_back(id);
  for (int id : ids) {
    PlayOptions options;
    options.songId = id;
    options.autoplay = true;
    HeadlessPlay play(options);
    const std::string summary = Play(play, fmt::format("the result of song {}", id), 400.0f);
    // The grade is dereferenced below, so the first song without one ends the whole test.
    ASSERT_TRUE(play.grade()) << "song " << id;
    EXPECT_EQ(*play.grade(), ResultType::S) << summary;
    EXPECT_EQ(play.result()->comboCount, play.result()->comboTotal) << summary;
    // Without this, a song with no figures would pass the line above as 0 hits of 0.
    EXPECT_GT(play.result()->comboTotal, 0) << summary;
  }
}

TEST_F(HeadlessPlayTest, TheTutorialEndsOnTheTitleSceneAndIsRemembered) {
  if (!InstallCatalogue()) GTEST_SKIP() << "the build's catalogue and songs are not generated";
  PlayOptions options;
  options.tutorial = true;
  HeadlessPlay play(options);
  EXPECT_EQ(Play(play, "the end of the tutorial", 90.0f), "tutorial: finished GuidePlay=1");
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "GameLogoScene");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("GuidePlay", 0), 1);
  EXPECT_EQ(Global::g_gameTimes, 0) << "the tutorial is not counted";
}

}  // namespace

namespace {

// The dancer is the star of the picture: over whole bot games of each
// built-in song (seeds 1 to 5) and over the tutorial, it stands tall in the
// picture, the display and the prompt never lie over it, and the next figure
// stays in frame. The far camera of before showed the dancer at under a
// tenth of the picture's height; a display strip over the middle of the
// picture or a prompt drawn on the dancer covered it in many frames.
class DancerFramingTest : public HeadlessPlayTest, public ::testing::WithParamInterface<int> {};

constexpr int kTutorial = 0;

TEST_P(DancerFramingTest, TheDancerStandsTallUncoveredAndTheNextFigureStaysInFrameOverWholeGames) {
  if (!InstallCatalogue()) GTEST_SKIP() << "the build's catalogue and songs are not generated";
  const int song = GetParam();
  if (song != kTutorial && !Global::g_DictSongs.count(song)) GTEST_SKIP() << "no built-in song " << song;
  // Small frames come from the moves that turn the dancer over (lying flat
  // it is a third of its height) and, in song 8's long gaps at 12 units a
  // second, from the camera stepping back so the next figure fits beside the
  // dancer: seen from ahead of it the figure lies between the lens and the
  // dancer. That song keeps a wider bound; over every game of the others at
  // most a twentieth of the frames are small.
  const bool fastLookBacks = song == 8;
  const double smallPerGame = fastLookBacks ? 0.17 : 0.09;
  const double smallOverGames = fastLookBacks ? 0.14 : 0.05;
  int frames = 0;
  double smallFrames = 0.0;
  for (uint64_t seed : song == kTutorial ? std::vector<uint64_t>{20190724} : std::vector<uint64_t>{1, 2, 3, 4, 5}) {
    PlayOptions options;
    options.tutorial = song == kTutorial;
    options.songId = song == kTutorial ? 1 : song;
    options.autoplay = true;
    options.seed = seed;
    HeadlessPlay play(options);
    Play(play, fmt::format("the end of game {} seed {}", song, seed), 400.0f);
    ASSERT_TRUE(play.finished()) << "song " << song << " seed " << seed;
    const FramingProbe& framing = play.framing();
    SCOPED_TRACE(framing.Summary());
    ASSERT_GT(framing.frames(), 1000);
    EXPECT_GE(framing.SizeMedian(), 0.15) << "song " << song << " seed " << seed;
    EXPECT_LE(framing.SmallShare(), smallPerGame) << "song " << song << " seed " << seed;
    EXPECT_LE(framing.CoveredShare(), 0.01) << "song " << song << " seed " << seed;
    EXPECT_GE(framing.FigureShare(), 0.90) << "song " << song << " seed " << seed;
    EXPECT_GE(framing.DancerShare(), 0.98) << "song " << song << " seed " << seed;
    frames += framing.frames();
    smallFrames += framing.SmallShare() * framing.frames();
  }
  EXPECT_LE(smallFrames / frames, smallOverGames) << "song " << song << ", all its games";
}

INSTANTIATE_TEST_SUITE_P(BuiltInSongsAndTheTutorial, DancerFramingTest, ::testing::Range(0, 11),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return param.param == kTutorial ? std::string("Tutorial")
                                                           : fmt::format("Song{}", param.param);
                         });

}  // namespace
