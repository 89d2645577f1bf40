// From launch to Start without waiting, and out again: a press cuts the
// splash short and skips the title's entrance, the first Return or Space
// presses the title's first button, and Quit (or Escape) asks before it ends
// the game. Flows are written as a player's steps (engine/steps).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ComponentRegistration.h"
#include "EngineFixture.h"
#include "GameTestState.h"
#include "PlaySteps.h"
#include "engine/core/Application.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "frontend/ShowLogo.h"
#include "services/ADSDKManager.h"
#include "services/AnalyticsSDKManager.h"
#include "state/Global.h"

using engine::SceneManager;

namespace {

class QuickStartTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterGameComponents();
    ResetGameStateForTest("frontend", 12);
    ShowLogo::isNewGame = true;
    ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  }
  void TearDown() override {
    engine::Application::ClearQuitRequest();
    AnalyticsSDKManager::ResetForTests();
    engine::PlayerPrefs::DeleteAll();
    ShowLogo::isNewGame = true;
    Global::ResetForTests();
    EngineTest::TearDown();
  }
  void Play(const std::string& steps, int maxFrames = 60 * 30) { PlaySteps(steps, maxFrames); }
};

// The splash ends at the first press once it has shown its second and the
// check has answered; a press before that second waits for it. The title's
// entrance then ends at the next press, so Start is up at once.
TEST_F(QuickStartTest, APressCutsTheSplashShortAndAnotherSkipsTheEntrance) {
  struct Case {
    const char* what;
    const char* pressAt;
    const char* opensAfter;  // the splash's own log line
  } cases[] = {
      {"a press after the splash's least", "1.5", "opens after 1.5"},
      {"a press before it", "0.3", "opens after 1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnalyticsSDKManager::ResetForTests();
    engine::ResetEngineState();
    RegisterGameComponents();
    Global::isGamePlaying = false;
    engine::PlayerPrefs::SetFloat("AnalyticsCheckDelay", 0.0f);
    ASSERT_TRUE(SceneManager::LoadSceneNow("SplashScene"));
    const float launched = engine::Time::time;
    Play(
        fmt::format("wait {}\nkey Space\nwait-for-scene GameLogoScene 1.2\nexpect-log GameStart: GameLogoScene {}\n"
                    "key Return\nwait-for Canvas/LogoButtons/ButtonStart 0.2\nexpect-log title: entrance skipped\n",
                    c.pressAt, c.opensAfter));
    EXPECT_LT(engine::Time::time - launched, 2.2f) << "Start is up about a second after launch";
  }
}

// The first Return or Space on the title presses its first button (Start),
// which on a first start leads into the tutorial.
TEST_F(QuickStartTest, TheFirstReturnOrSpaceOnTheTitlePressesStart) {
  for (const char* key : {"Return", "Space"}) {
    SCOPED_TRACE(key);
    engine::ResetEngineState();
    RegisterGameComponents();
    Global::isGamePlaying = true;  // the buttons are up at once
    ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
    Play(
        fmt::format("wait-for Canvas/LogoButtons/ButtonStart 2\nwait 0.3\nkey {}\n"
                    "expect-log ---OnStartButtonClick---\nwait-for-scene GameScene 2\n",
                    key));
  }
}

// Escape on the title closes an open panel first; then it asks "Quit
// Kuvo?", and Escape again (Cancel) keeps the game; the Quit button asks the
// same, and OK ends the game the way closing the window does (the host's
// shutdown, which saves the settings).
TEST_F(QuickStartTest, QuitOnTheTitleAsksFirstAndThenEndsTheGame) {
  Global::isGamePlaying = true;
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLogoScene"));
  // An open panel goes first: Escape closes it and asks nothing.
  Play(
      "wait-for Canvas/LogoButtons/ButtonQuit 2\n"
      "expect-text Quit\n"
      "wait 0.3\n"
      "click Canvas/LogoButtons/ButtonSettings\n"
      "wait-for PanelSettings 1\n"
      "key Escape\n"
      "wait 0.3\n");
  EXPECT_EQ(engine::GameObject::Find("PanelSettings"), nullptr) << "Escape closed the settings";
  EXPECT_EQ(engine::GameObject::Find("Canvas/TipsPanel(Clone)"), nullptr) << "and asked nothing";
  Play(
      "key Escape\n"
      "wait 0.2\n"
      "expect-text Quit Kuvo?\n"
      "key Escape\n"
      "wait 0.2\n"
      "expect-scene GameLogoScene\n");
  EXPECT_FALSE(engine::Application::quitRequested()) << "Cancel keeps the game";
  EXPECT_EQ(engine::GameObject::Find("Canvas/TipsPanel(Clone)"), nullptr) << "and closes the question";
  Play(
      "click Canvas/LogoButtons/ButtonQuit\n"
      "wait 0.2\n"
      "expect-text Quit Kuvo?\n"
      "click Canvas/TipsPanel(Clone)/TwoButton/OKButton\n");
  EXPECT_TRUE(engine::Application::quitRequested());
}

}  // namespace
