/*
 * Plays whole stretches of the game on a headless engine, from the title and menu through pause,
 * revive and result screens, by pressing buttons or keys and stepping frames until a scene, panel
 * or log line appears. GameFlowScenario uses made-up silent songs, so nothing but the chosen beats
 * costs lives; StandInScenes loads the real catalogue and walks through the menu scenes. The usual
 * order is MakeSong, which sets the clip, mode and song id in Global, then LoadGame, which reads
 * them. Waits are upper limits in frames of 1/60 s, written as 60 times the seconds. Panels stop
 * the game with timeScale 0, yet frames and clicks still go through.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ComponentRegistration.h"
#include "GameFlowFixture.h"
#include "data/CatalogueLoader.h"
#include "data/SongResult.h"
#include "economy/PhysicalManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/services/Analytics.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "frontend/KuvoMusicScene.h"
#include "gameplay/CameraControl.h"
#include "gameplay/GameOver.h"
#include "gameplay/GamePause.h"
#include "gameplay/GameRevive.h"

using engine::GameObject;
using engine::UI;

namespace {

class GameFlowScenario : public GameFlowTest {};

// Beats come once a second from 2 s on, and each one missed costs a life, so the seven lives are
// gone long before the 40 s limit of the wait.
TEST_F(GameFlowScenario, WithoutInputTheLivesRunOutAndTheReviveOfferPausesTheGame) {
  MakeSong(1, 60.0f, Beats(2.0f, 58.0f, 1.0f));
  LoadGame();
  ASSERT_TRUE(WaitForReviveOffer());
  EXPECT_EQ(PlayerLive::instance->totalLive, 0);
  for (auto& icon : PlayerLive::instance->lives) EXPECT_FALSE(icon->activeSelf());
  EXPECT_TRUE(log.Contains("玩家死亡，游戏结束"));
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_EQ(engine::Time::timeScale, 0.0f);
  const float pausedAt = SongTime();
  // Two seconds of frames with the game stopped: the song must not advance, and the offer must not
  // close by itself.
  Frames(120);
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  EXPECT_TRUE(ReviveOffered());
}

// Follows the zero lives from the game to the result page: first in Global::resultParameter, which
// carries them across the scene change, then in the GameOver object that shows them. timeScale
// must be back at 1, because the offer had stopped time.
TEST_F(GameFlowScenario, DecliningTheReviveEndsTheGameLostWithNoLivesAndGradeE) {
  MakeSong(1, 60.0f, Beats(2.0f, 58.0f, 1.0f));
  LoadGame();
  ASSERT_TRUE(WaitForReviveOffer());
  ASSERT_TRUE(UI::Click(kGiveUp));
  ASSERT_TRUE(StepUntil([] { return InScene("GameOverScene") && GameOver::instance; }, 120, "the result scene"));
  Frames(2);
  // Asserted rather than expected, since the next line dereferences the optional.
  ASSERT_TRUE(Global::resultParameter.has_value());
  EXPECT_EQ(Global::resultParameter->playerLives, 0);
  EXPECT_EQ(GameOver::instance->_PlayerLives, 0);
  EXPECT_EQ(GameOver::instance->resultType, ResultType::E);
  EXPECT_EQ(engine::Time::timeScale, 1.0f);
}

// Checks the steps in order: attribution call, video, reward, tip, and only after the tip's OK the
// count-in and play. Lives and icons are restored while the game is still stopped.
TEST_F(GameFlowScenario, RewardedVideoRevivesWithSevenLivesAndPlayContinuesOnTheTipsOk) {
  ASSERT_TRUE(ReachReviveOfferWithVideoReady());
  const float pausedAt = SongTime();
  ASSERT_TRUE(UI::Click(kRevive));
  {
    // The revive button tells the attribution service before the video is asked for.
    std::ifstream journal(engine::ServiceJournalPath("attribution"));
    // Only the first journal line is read, so the revive's call must be the first entry written in
    // this test.
    std::string line;
    ASSERT_TRUE(std::getline(journal, line)) << "no attribution call";
    EXPECT_NE(line.find("\"token\":\"rv7k2m\""), std::string::npos) << line;
  }
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::overlay().isShowing; }, 5, "the video starts"));
  // The rewarded video is set to 2 s, so five seconds cover it together with the steps that lead
  // to the tip.
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kTipOk) != nullptr; }, 60 * 5, "the tip after the reward"));
  EXPECT_TRUE(log.Contains("Video2 展示"));
  EXPECT_TRUE(log.Contains("Video2 激励成功"));
  EXPECT_FALSE(ReviveOffered());
  EXPECT_EQ(PlayerLive::instance->totalLive, 7);
  for (auto& icon : PlayerLive::instance->lives) EXPECT_TRUE(icon->activeSelf());
  // The one revive is used up here; the test of a second loss relies on this to reach the result
  // scene without another offer.
  EXPECT_EQ(Game()->reviveCount, 0);
  // Still paused until the player confirms.
  Frames(30);
  // The reward alone must not resume the game: half a second later it is still stopped at the same
  // song position.
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  ASSERT_TRUE(UI::Click(kTipOk));
  ASSERT_TRUE(PlayGoesOnAfterTheCountIn(pausedAt));
  // Thirty frames of play move the song by 0.5 s, which shows it really runs on from the paused
  // position.
  Frames(30);
  EXPECT_NEAR(SongTime(), pausedAt + 0.5f, 0.05f);
  EXPECT_FALSE(GameObject::Find(kTipOk));
}

// After the revive seven more missed beats are needed, about seven seconds plus the count-in, so
// 20 s is ample. A second offer would stop the game and make this wait fail.
TEST_F(GameFlowScenario, SecondLossAfterTheReviveEndsTheGameWithoutAnotherOffer) {
  ASSERT_TRUE(ReachReviveOfferWithVideoReady());
  ASSERT_TRUE(UI::Click(kRevive));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kTipOk) != nullptr; }, 60 * 5, "the tip after the reward"));
  ASSERT_TRUE(UI::Click(kTipOk));
  ASSERT_TRUE(StepUntil([] { return InScene("GameOverScene") && GameOver::instance; }, 60 * 20, "the result scene"));
  // One line for each death, the one before the revive and the one after it.
  EXPECT_EQ(log.Count("玩家死亡，游戏结束"), 2u);
  EXPECT_EQ(Global::resultParameter->playerLives, 0);
}

TEST_F(GameFlowScenario, VideoClosedEarlyLeavesTheOfferOpenAndTheGamePaused) {
  ASSERT_TRUE(ReachReviveOfferWithVideoReady());
  ASSERT_TRUE(UI::Click(kRevive));
  // Half a second into a 2 s video, so the close that follows comes before the reward is earned.
  Frames(30);
  engine::AdNetwork::Close();
  Frames(60);
  EXPECT_TRUE(log.Contains("Video2 被关闭"));
  EXPECT_FALSE(log.Contains("Video2 激励成功"));
  EXPECT_TRUE(ReviveOffered());
  EXPECT_EQ(PlayerLive::instance->totalLive, 0);
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_FALSE(GameObject::Find(kTipOk));
}

// The song has no beats, so no life can be lost and no revive offer can interfere with the timing.
TEST_F(GameFlowScenario, PauseAndContinueKeepTheSongPosition) {
  MakeSong(1, 30.0f, {});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 2.0f; }, 60 * 5, "two seconds of song"));
  ASSERT_TRUE(UI::Click(kPause));
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_EQ(engine::Time::timeScale, 0.0f);
  const float pausedAt = SongTime();
  // Three seconds on the pause panel; any drift of the song would show in the exact comparison
  // below.
  Frames(180);
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  ASSERT_TRUE(UI::Click(kContinue));
  EXPECT_FALSE(GamePause::instance->gameObject()->activeSelf());
  ASSERT_TRUE(PlayGoesOnAfterTheCountIn(pausedAt));
  Frames(60);
  EXPECT_NEAR(SongTime(), pausedAt + 1.0f, 0.05f);
}

// Focus loss works like the pause button, but its return is not the opposite: only Continue
// resumes, again through the count-in.
TEST_F(GameFlowScenario, LosingTheWindowsFocusPausesTheGameAndComingBackDoesNotResumeIt) {
  MakeSong(1, 30.0f, {});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 2.0f; }, 60 * 5, "two seconds of song"));
  engine::Application::NotifyPause(true);  // the player switched to another window
  Frames(1);
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_TRUE(GamePause::instance->gameObject()->activeSelf()) << "the pause panel is up";
  const float pausedAt = SongTime();
  engine::Application::NotifyPause(false);  // and came back
  Frames(120);
  EXPECT_FALSE(Game()->isPlay) << "the game waits for the player";
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  EXPECT_TRUE(GamePause::instance->gameObject()->activeSelf());
  ASSERT_TRUE(UI::Click(kContinue));
  ASSERT_TRUE(PlayGoesOnAfterTheCountIn(pausedAt));
  // Focus lost outside play (the pause panel already up) changes nothing.
  ASSERT_TRUE(UI::Click(kPause));
  engine::Application::NotifyPause(true);
  Frames(1);
  EXPECT_TRUE(GamePause::instance->gameObject()->activeSelf());
  ASSERT_TRUE(UI::Click(kContinue));
  EXPECT_TRUE(StepUntil([] { return Game()->isPlay; }, 60 * 4, "play after the count-in"));
}

// A key pressed and let go, one frame each.
void Key(engine::KeyCode key) {
  // Press and release are injected in separate frames so that each is seen on its own. A free
  // function cannot call the fixture's Frames, so it steps the world directly.
  engine::Input::Inject(engine::InputEvent::KeyDown(key));
  engine::World::Get().StepFrames(1, 1.0 / 60.0);
  engine::Input::Inject(engine::InputEvent::KeyUp(key));
  engine::World::Get().StepFrames(1, 1.0 / 60.0);
}

// The pause, revive and result panels from the keyboard alone: Escape opens
// the pause panel and closes it again (Continue); Tab shows the focus, Return
// presses it; the revive offer is answered with the arrows and Return; the
// result page goes back with Escape.
TEST_F(GameFlowScenario, ThePauseReviveAndResultPanelsWorkFromTheKeyboard) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainScene"));
  MakeSong(1, 60.0f, Beats(2.0f, 58.0f, 1.0f));
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 1.0f; }, 60 * 5, "a second of song"));
  // At one second the first beat (2 s) is still ahead, so no life has been lost when the keyboard
  // steps begin.
  Key(engine::KeyCode::Escape);
  EXPECT_FALSE(Game()->isPlay);
  ASSERT_TRUE(GamePause::instance->gameObject()->activeSelf()) << "Escape pauses";
  // Read after Key returns, as Key itself steps two frames, and the position compared later must
  // be the stopped one.
  const float pausedAt = SongTime();
  Key(engine::KeyCode::Escape);
  ASSERT_TRUE(PlayGoesOnAfterTheCountIn(pausedAt)) << "Escape on the pause panel is Continue";
  EXPECT_FALSE(GamePause::instance->gameObject()->activeSelf());

  Key(engine::KeyCode::Escape);
  ASSERT_TRUE(GamePause::instance->gameObject()->activeSelf());
  // With nothing focused yet, the first Tab only shows the focus on the first button; the next one
  // moves it.
  Key(engine::KeyCode::Tab);
  engine::Button* focused = engine::KeyboardFocus::focused();
  ASSERT_NE(focused, nullptr) << "Tab shows the focus";
  EXPECT_EQ(focused->gameObject()->name, "ButtonContinue") << "the first button in reading order";
  EXPECT_FLOAT_EQ(focused->transform()->localScale.x, engine::KeyboardFocus::kFocusScale) << "drawn larger";
  Key(engine::KeyCode::Tab);
  ASSERT_NE(engine::KeyboardFocus::focused(), nullptr);
  EXPECT_EQ(engine::KeyboardFocus::focused()->gameObject()->name, "ButtonRetry");
  // focused still points at Continue, which lost the focus to Retry and must be back at its normal
  // scale.
  EXPECT_FLOAT_EQ(focused->transform()->localScale.x, 1.0f) << "the old focus is drawn as before";
  Key(engine::KeyCode::UpArrow);
  EXPECT_EQ(engine::KeyboardFocus::focused(), focused);
  Key(engine::KeyCode::Return);
  EXPECT_TRUE(StepUntil([] { return Game()->isPlay; }, 60 * 4, "play after the count-in"))
      << "Return pressed the focused Continue";

  // No input: the lives run out and the revive offer comes.
  ASSERT_TRUE(
      StepUntil([] { return GameRevive::instance && GameRevive::instance->isShown(); }, 60 * 60, "the revive offer"));
  // As with Tab, the first arrow press on a new panel shows the focus on its first button, and the
  // second press moves it down to ButtonGiveUp.
  Key(engine::KeyCode::DownArrow);
  ASSERT_NE(engine::KeyboardFocus::focused(), nullptr);
  EXPECT_EQ(engine::KeyboardFocus::focused()->gameObject()->name, "ButtonRevive");
  Key(engine::KeyCode::DownArrow);
  EXPECT_EQ(engine::KeyboardFocus::focused()->gameObject()->name, "ButtonGiveUp");
  Key(engine::KeyCode::Return);
  ASSERT_TRUE(StepUntil([] { return InScene("GameOverScene"); }, 60 * 5, "the result screen"));
  // The button has to be active in the hierarchy, not merely present, before Escape can be
  // expected to act as the way back.
  ASSERT_TRUE(StepUntil(
      [] {
        return engine::GameObject::Find("Canvas/PanelResult/ButtonBack") != nullptr &&
               engine::GameObject::Find("Canvas/PanelResult/ButtonBack")->activeInHierarchy();
      },
      60 * 10, "the way back"));
  Frames(30);
  Key(engine::KeyCode::Escape);
  ASSERT_TRUE(StepUntil([] { return InScene("MainScene"); }, 120, "the main menu after Escape"));
}

// By three seconds one beat has already been missed, so the game has something to report, yet
// leaving must store nothing: neither the parameter for the result scene nor a saved result for
// song 1. The pause had set timeScale to 0, and the menu needs it at 1 again.
TEST_F(GameFlowScenario, LeavingFromThePauseGoesToTheMainMenuAndStoresNoResult) {
  MakeSong(1, 30.0f, Beats(2.0f, 28.0f, 1.0f));
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 3.0f; }, 60 * 6, "three seconds of song"));
  ASSERT_TRUE(UI::Click(kPause));
  ASSERT_TRUE(UI::Click(kLeave));
  ASSERT_TRUE(StepUntil([] { return InScene("MainScene"); }, 120, "the main menu"));
  EXPECT_TRUE(Global::isGameBack);
  EXPECT_FALSE(Global::resultParameter.has_value());
  EXPECT_FALSE(SongResult::GetPlayResultWithSongName(1).has_value());
  EXPECT_EQ(engine::Time::timeScale, 1.0f);
}

// The game stops the menu music; the menu must bring it back whichever way
// the player returns: through the result screen, or from the pause panel.
TEST_F(GameFlowScenario, TheMenuMusicPlaysAgainOnTheMenuAfterAGameAndAfterLeavingFromThePause) {
  static constexpr const char* kSongPageBack = "Canvas/PanelFancy/ButtonBack";
  // Tests the manager and its source before asking, so that a missing manager counts as silence
  // instead of crashing the test.
  auto menuMusicPlays = [] {
    return AudioManager::instance && AudioManager::instance->MainCancasAu &&
           AudioManager::instance->MainCancasAu->isPlaying();
  };
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainScene"));
  Frames(2);
  ASSERT_TRUE(menuMusicPlays()) << "the menu starts with its music";

  // A whole game, then the result screen's way back.
  MakeSong(1, 4.0f, {});
  // Four seconds without beats: the song simply runs out, and the result screen comes without any
  // input.
  LoadGame();
  Frames(2);
  EXPECT_FALSE(menuMusicPlays()) << "the game silences the menu music";
  ASSERT_TRUE(StepUntil([] { return InScene("GameOverScene"); }, 60 * 10, "the result screen"));
  EXPECT_FALSE(menuMusicPlays());
  // The click itself is the condition: it fails while the button is not there yet, and the wait
  // ends with the first click that succeeds, so the button is pressed once.
  ASSERT_TRUE(StepUntil([] { return UI::Click("Canvas/PanelResult/ButtonBack"); }, 60 * 10, "the way back"));
  ASSERT_TRUE(StepUntil([] { return InScene("MainScene"); }, 120, "the main menu"));
  // The game reopens the song page it was started from, where the song's
  // preview takes the music's place; the page's back brings the music again.
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kSongPageBack) != nullptr; }, 120, "the song page"));
  EXPECT_FALSE(menuMusicPlays()) << "the song page plays previews, not the menu music";
  ASSERT_TRUE(UI::Click(kSongPageBack));
  // Checked with no frame in between, so the page's back button must start the music within the
  // click.
  EXPECT_TRUE(menuMusicPlays()) << "back on the menu after a game";

  // A game left from the pause panel.
  MakeSong(1, 30.0f, {});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 2.0f; }, 60 * 5, "two seconds of song"));
  // Confirms the silence in the second game too, so that the final check proves a restart and not
  // music that was never stopped.
  EXPECT_FALSE(menuMusicPlays());
  ASSERT_TRUE(UI::Click(kPause));
  ASSERT_TRUE(UI::Click(kLeave));
  ASSERT_TRUE(StepUntil([] { return InScene("MainScene"); }, 120, "the main menu"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kSongPageBack) != nullptr; }, 120, "the song page"));
  ASSERT_TRUE(UI::Click(kSongPageBack));
  EXPECT_TRUE(menuMusicPlays()) << "back on the menu from the pause panel";
}

TEST_F(GameFlowScenario, ThirdGameOfTheProcessWaitsForAReadyInterstitial) {
  StartAds();
  // Builds the request in a lambda called on the spot. It asks the service for an interstitial,
  // which takes 0.2 s to load by the setting in StartAds, well within the 60 frames allowed below.
  ADSDKManager::instance().ExcuteFun(ExcuteADType::CHECKAD, [] {
    CheckADModel m;
    m.adType = ADType::Insert;
    return m;
  }());
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::IsInterstitialReady(); }, 60, "an interstitial loads"));
  // Loading the game adds one, so starting from 2 makes this the third game, as the check on the
  // counter confirms.
  Global::g_gameTimes = 2;
  MakeSong(1, 30.0f, {});
  LoadGame();
  Frames(2);
  EXPECT_EQ(Global::g_gameTimes, 3);
  // While the ad is up neither the game nor the song may have started; otherwise beats would pass
  // behind the ad.
  EXPECT_TRUE(engine::AdNetwork::overlay().isShowing);
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_FLOAT_EQ(SongTime(), 0.0f);
  // The shipped ads close themselves a moment after their end (their close button showing meanwhile).
  ASSERT_TRUE(StepUntil([] { return Game()->isPlay; }, 60 * 5, "play after the interstitial"));
  EXPECT_TRUE(log.Contains("Insert 展示"));
  EXPECT_TRUE(log.Contains("Insert 被关闭"));
  Frames(30);
  EXPECT_GT(SongTime(), 0.3f);
}

TEST_F(GameFlowScenario, GamesOtherThanEveryThirdStartAtOnce) {
  StartAds();
  Frames(30);
  // These become games 1, 2, 4 and 5 after the increment, none of them a multiple of three, so
  // play must begin without an ad. The counter is set before each load because each load changes
  // it.
  for (int before : {0, 1, 3, 4}) {
    SCOPED_TRACE(before);
    Global::g_gameTimes = before;
    MakeSong(1, 30.0f, {});
    LoadGame();
    Frames(2);
    EXPECT_TRUE(Game()->isPlay);
    EXPECT_FALSE(engine::AdNetwork::overlay().isShowing);
  }
}

TEST_F(GameFlowScenario, CameraTurnAroundHoldsBackFiguresUntilItEnds) {
  // The schedule has one turn at 3 s. At the start it is less than four seconds away, so
  // isBeginRound must be raised within the first second, long before the camera moves.
  MakeSong(1, 30.0f, Beats(2.0f, 28.0f, 0.8f), "Camera/OneTurn");
  LoadGame();
  // The turn at 3 s is announced while less than four seconds ahead.
  ASSERT_TRUE(StepUntil([] { return Game()->isBeginRound; }, 60, "the turn-around is imminent"));
  ASSERT_TRUE(StepUntil([&] { return log.Contains("开始执行IEDoTurnAround"); }, 60 * 5, "the turn-around starts"));
  ASSERT_TRUE(StepUntil([&] { return log.Contains("摄像机旋转执行完毕"); }, 60 * 3, "the turn-around ends"));
  // The flag falls when the turn ends; until then it marks the time in which figures are held
  // back. The angle is back at exactly 0, so a turn leaves no offset for the next one to build on.
  EXPECT_FALSE(Game()->isBeginRound);
  EXPECT_FLOAT_EQ(CameraControl::instance->xDeg, 0.0f);
}

// Uses the real catalogue instead of MakeSong and checks that song 10 is in it before starting in
// Guide mode. Nobody plays, and the tutorial must still reach its end within the four-minute
// limit.
TEST_F(GameFlowScenario, TutorialEndsAtTheTitleAndRecordsThatItWasPlayed) {
  ASSERT_TRUE(CatalogueLoader::LoadDatas());
  ASSERT_TRUE(Global::g_DictSongs.count(10));
  Global::gameMode = GameMode::Guide;
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return InScene("GameLogoScene"); }, 60 * 240, "the title scene after the tutorial"));
  EXPECT_EQ(engine::PlayerPrefs::GetInt("GuidePlay", 0), 1);
  // The tutorial does not count as a game, so it does not bring the interstitial of every third
  // game closer, and it leaves no result behind.
  EXPECT_EQ(Global::g_gameTimes, 0);
  EXPECT_FALSE(Global::resultParameter.has_value());
}

}  // namespace

namespace {

// Runs the real menu scenes on the real catalogue. StartUp loads the data after the base SetUp has
// prepared a fresh game state.
class StandInScenes : public GameFlowTest {
protected:
  static constexpr const char* kRing = "Canvas/MenuRoot/Kuvomenu";
  static constexpr const char* kStart = "Canvas/PanelFancy/ButtonStart";
  void SetUp() override {
    GameFlowTest::SetUp();
    RegisterMenuComponents();
    ASSERT_TRUE(CatalogueLoader::StartUp());
  }
  // The widget is hidden while the engine is still up; the base teardown then takes the world
  // down.
  void TearDown() override {
    PhysicalManager::ShowWidget(false);
    GameFlowTest::TearDown();
  }
  static std::string HeadingShown() {
    GameObject* label = GameObject::Find("Canvas/TextSceneName");
    return label ? label->GetComponent<engine::Text>()->text : "";
  }
};

// GuidePlay is not set here, in contrast to the tests below, and that alone makes the title's
// start button lead to the tutorial instead of the main menu.
TEST_F(StandInScenes, TitleShowsTheGamesNameStartsTheAdsAndSendsAFirstStartIntoTheTutorial) {
  // The splash starts the ad service; the title shows its buttons after the dancer's entrance.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScene"));
  Frames(1);
  EXPECT_TRUE(ADSDKManager::instance().isInit);
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("Canvas/LogoButtons/ButtonStart") != nullptr; }, 60 * 10,
                        "the title's buttons after the entrance"));
  EXPECT_NE(GameObject::Find("Canvas/Logo/LogoSkeleton/K"), nullptr);
  // The title raises this flag once its entrance is over; TransitionScene reads it to decide
  // whether a later scene opens with the incoming transition.
  EXPECT_TRUE(Global::isGamePlaying);
  ASSERT_TRUE(UI::Click("Canvas/LogoButtons/ButtonStart"));
  ASSERT_TRUE(StepUntil([] { return InScene("GameScene"); }, 120, "the tutorial's game scene"));
  EXPECT_EQ(Global::gameMode, GameMode::Guide);
}

TEST_F(StandInScenes, TitleLeadsToTheMainMenuOnceTheTutorialWasPlayedAndTheMenuStartsASong) {
  // Must be set before the start button is pressed, as it decides between the tutorial and the
  // main menu.
  engine::PlayerPrefs::SetInt("GuidePlay", 1);
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("Canvas/LogoButtons/ButtonStart") != nullptr; }, 60 * 10,
                        "the title's buttons after the entrance"));
  ASSERT_TRUE(UI::Click("Canvas/LogoButtons/ButtonStart"));
  ASSERT_TRUE(StepUntil([] { return InScene("MainScene"); }, 120, "the main menu"));
  EXPECT_FALSE(GameObject::Find("Canvas"));  // hidden while the incoming half plays
  // The ring cannot be found while the canvas is hidden, so finding it also tells that the
  // transition is over and clicks can land.
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kRing) != nullptr; }, 60, "the menu shown after the transition"));
  ASSERT_TRUE(UI::Click(std::string(kRing) + "/Kuvo"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kStart) != nullptr; }, 10, "the song page"));
  ASSERT_TRUE(UI::Click(kStart));
  ASSERT_TRUE(StepUntil([] { return InScene("GameScene"); }, 120, "the game scene"));
  EXPECT_EQ(Global::gameMode, GameMode::Kuvo);
  // No song was picked on the page, so its start button must take the first one.
  EXPECT_EQ(Global::g_SongId, 1);
  ASSERT_TRUE(Global::gameAudioClip);
  ASSERT_TRUE(StepUntil([] { return Game() && Game()->isPlay; }, 120, "the song plays"));
}

// Nothing is heard in a headless run: the menu loops are never decoded, and
// neither is a song whose analysis file is there; their lengths are known.
TEST_F(StandInScenes, AHeadlessGameDecodesNeitherTheMenuLoopsNorASongWithItsAnalysisFile) {
  engine::PlayerPrefs::SetInt("GuidePlay", 1);
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("Canvas/LogoButtons/ButtonStart") != nullptr; }, 60 * 10,
                        "the title's buttons after the entrance"));
  ASSERT_TRUE(AudioManager::instance);
  // A copy of the shared pointers, so the same clips can still be examined at the end, whatever
  // the manager's list holds after the scene changes.
  const std::vector<std::shared_ptr<engine::AudioClip>> loops = AudioManager::instance->audioBGMMusic;
  ASSERT_EQ(loops.size(), 3u);
  ASSERT_TRUE(UI::Click("Canvas/LogoButtons/ButtonStart"));
  ASSERT_TRUE(StepUntil([] { return InScene("MainScene"); }, 120, "the main menu"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kRing) != nullptr; }, 60, "the menu shown after the transition"));
  ASSERT_TRUE(UI::Click(std::string(kRing) + "/Kuvo"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kStart) != nullptr; }, 10, "the song page"));
  ASSERT_TRUE(UI::Click(kStart));
  ASSERT_TRUE(StepUntil([] { return Game() && Game()->isPlay; }, 240, "the song plays"));
  for (const auto& loop : loops) {
    ASSERT_TRUE(loop);
    // A length above zero together with decoded() false shows that the length was obtained without
    // decoding the sound.
    EXPECT_GT(loop->length(), 1.0f);
    EXPECT_FALSE(loop->decoded()) << loop->name();
  }
  ASSERT_TRUE(Global::gameAudioClip);
  EXPECT_GT(Global::gameAudioClip->length(), 10.0f);
  // Reaching play is what makes this meaningful: the song had its beats from the analysis file and
  // never needed its samples.
  EXPECT_FALSE(Global::gameAudioClip->decoded());
}

// Opens the menu directly, without the title, so there is no tutorial check in the way.
TEST_F(StandInScenes, TheSongPageOffersEveryUnlockedBuiltInSong) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainScene"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find(kRing) != nullptr; }, 120, "the menu shown"));
  ASSERT_TRUE(UI::Click(std::string(kRing) + "/Kuvo"));
  Frames(1);
  ASSERT_TRUE(KuvoMusicScene::instance && KuvoMusicScene::instance->scrollView);
  EXPECT_EQ(KuvoMusicScene::instance->scrollView->DataCount(), 7) << "ten songs, three of them sold in the shop";
  // Four songs on: song 5.
  for (int i = 0; i < 4; ++i) {
    // One press moves the selection by one song, so four presses lead from song 1 to song 5. The
    // 20 frames after each release give the list time to settle before the next press.
    engine::Input::Inject(engine::InputEvent::KeyDown(engine::KeyCode::RightArrow));
    Frames(1);
    engine::Input::Inject(engine::InputEvent::KeyUp(engine::KeyCode::RightArrow));
    Frames(20);
  }
  ASSERT_TRUE(
      StepUntil([] { return KuvoMusicScene::instance->selectSong && KuvoMusicScene::instance->selectSong->id == 5; },
                60, "song 5 selected"));
  ASSERT_TRUE(UI::Click(kStart));
  ASSERT_TRUE(StepUntil([] { return InScene("GameScene"); }, 120, "the game scene"));
  EXPECT_EQ(Global::g_SongId, 5);
  ASSERT_TRUE(Global::gameAudioClip);
  // The clip's length identifies the song: it shows that song 5's own audio was loaded, not just
  // that its id was stored.
  EXPECT_NEAR(Global::gameAudioClip->length(), 102.0f, 0.5f);
}

}  // namespace
