// The way from launch to the next song, played by a player's steps on the
// real game, headless: game starts that show no stray panel, the keyboard
// rule on the panels, skipping the waits, retry and the count-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "E2eFiles.h"
#include "RunProcess.h"
#include "StepFileFixture.h"

namespace fs = std::filesystem;

namespace {

class NoFrictionSteps : public StepFileTest {
protected:
  void TutorialDone(int stamina = 20) { StepFileTest::TutorialDone("\"Pysical\": " + std::to_string(stamina)); }
};

TEST_F(NoFrictionSteps, NoFrameOfTheTutorialsStartShowsTheReviveOffer) {
  ProcessResult r = Run("StartTheTutorialWithoutTheReviveOffer.steps");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(NoFrictionSteps, NoFrameOfAGamesStartShowsTheReviveOffer) {
  TutorialDone();
  ProcessResult r = Run("StartAGameWithoutTheReviveOffer.steps");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(NoFrictionSteps, EscapeOverTheStaminaOfferClosesItAndStaysOnTheRing) {
  TutorialDone();
  ProcessResult r = Run("EscapeClosesTheStaminaOfferOnTheRing.steps");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(NoFrictionSteps, FromLaunchToASongAndARetryWithTheKeyboardAlone) {
  TutorialDone();
  ProcessResult r = Run("FromLaunchToASongWithTheKeyboard.steps");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json settings = Settings();
  ASSERT_FALSE(settings.is_discarded());
  EXPECT_EQ(settings["ints"]["Pysical"], 18) << "the song and its retry, one point each";
}

TEST_F(NoFrictionSteps, FromLaunchToASongThePausePanelAndItsSettingsWithAGamepadAlone) {
  TutorialDone();
  ProcessResult r = Run("FromLaunchToASongWithAGamepad.steps");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(NoFrictionSteps, KeysPressedDuringTheCountInPressNoButton) {
  TutorialDone();
  ProcessResult r = Run("KeysDuringTheCountInPressNothing.steps");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(NoFrictionSteps, RetryOnTheResultScreenPlaysTheSameSongAgainForOneMoreStaminaPoint) {
  TutorialDone();
  ProcessResult r = Run("RetryFromTheResultScreen.steps", "--autoplay");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Settings()["ints"]["Pysical"], 18);
}

TEST_F(NoFrictionSteps, RetryWithoutStaminaOffersTheStaminaVideoAndStaysOnTheResult) {
  TutorialDone(1);
  ProcessResult r = Run("RetryWithoutStamina.steps", "--autoplay");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Settings()["ints"]["Pysical"], 0) << "nothing spent on the refused retry";
}

TEST_F(NoFrictionSteps, LeavingTheTutorialFromItsPausePanelAsksAndThenCountsItAsSeen) {
  ProcessResult r = Run("SkipTheTutorialFromItsPausePanel.steps");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Settings()["ints"]["GuidePlay"], 1);
}

// What scripts/play.sh does on a machine without a display: it says so and
// shows a whole game of a built-in song played by the bot, with its result.
TEST_F(NoFrictionSteps, WithoutADisplayAndNothingAskedTheDemoPlaysAWholeSongAndPrintsItsResult) {
  ProcessResult r = RunProcess("env -u DISPLAY -u WAYLAND_DISPLAY " + kKuvo + " --data-dir " + ShellQuote(data + "/d"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no display found, running the headless demo instead"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("result: song=1 grade="), std::string::npos) << r.out;
}

}  // namespace
