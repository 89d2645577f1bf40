// kuvo --steps: the player's steps run on the real game, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "E2eFiles.h"
#include "RunProcess.h"

namespace fs = std::filesystem;

namespace {

// Writes short step scripts to a temporary folder, runs the game on them and checks the exit
// status and messages: 0 when the steps pass, 1 when a step fails, 2 when the script cannot be
// used. The game's data lives in a subfolder that lasts for the whole test, so a later run in the
// same test sees what an earlier one saved.
class StepsCommand : public ::testing::Test {
protected:
  void SetUp() override { data = MakeTempDir("kuvo-steps-"); }
  void TearDown() override { fs::remove_all(data); }
  ProcessResult RunSteps(const std::string& steps, const std::string& extra = "") {
    const std::string file = data + "/flow.steps";
    std::ofstream(file) << steps;
    return RunProcess(kKuvo + " --headless --steps " + ShellQuote(file) + " --data-dir " + ShellQuote(data + "/d") +
                      " " + extra);
  }
  std::string data;
};

TEST_F(StepsCommand, AMalformedFileIsRefusedWithItsLineBeforeTheGameStarts) {
  ProcessResult r = RunSteps("wait 1\nclick\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("flow.steps:2: click needs an object path"), std::string::npos) << r.err;
  // A started game would have installed its Base database here, so its absence shows that the
  // script was checked first.
  EXPECT_FALSE(fs::exists(data + "/d/Base")) << "the game started";

  ProcessResult missing = RunProcess(kKuvo + " --headless --steps " + ShellQuote(data + "/none.steps"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the steps file"), std::string::npos) << missing.err;
}

TEST_F(StepsCommand, AFailedExpectationExitsOneWithTheStepAndWhatWasSeen) {
  ProcessResult r = RunSteps("wait 0.5\nexpect-scene NoSuchScene\nquit\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("step failed at line 2: expect-scene NoSuchScene: the scene is "), std::string::npos) << r.err;
}

TEST_F(StepsCommand, ATimeLimitThatEndsTheRunFirstFailsTheStepItInterrupted) {
  // The one-second limit ends the run long before the 30-second wait is over, and that must count
  // as a failure, not as a quiet success.
  ProcessResult r = RunSteps("wait 30\n", "--seconds 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 1: wait 30: the run ended before this step was done"), std::string::npos) << r.err;
}

TEST_F(StepsCommand, TheTutorialCanBeStartedFromTheTitleByItsButton) {
  ProcessResult r = RunSteps(
      "wait-for Canvas/LogoButtons/ButtonHowToPlay 60\n"
      "click ButtonHowToPlay\n"
      "wait-for-scene GameScene 5\n"
      "expect-scene GameScene\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

TEST_F(StepsCommand, AFirstStartInChineseReachesTheTutorialAndTheNextStartSpeaksChinese) {
  const std::string steps = std::string(KUVO_TEST_DATA_DIR) + "/FirstStartInChinese.steps";
  const std::string dataDir = data + "/d";
  ProcessResult first =
      RunProcess(kKuvo + " --headless --steps " + ShellQuote(steps) + " --data-dir " + ShellQuote(dataDir));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("GameStart: GameLogoScene opens after"), std::string::npos);
  // RunSteps uses the same "/d" folder as the first process, so the Chinese button text has to
  // come from the language saved there.
  ProcessResult second = RunSteps("wait-for Canvas/LogoButtons/ButtonStart 60\nexpect-text 开始游戏\n");
  EXPECT_EQ(second.status, 0) << second.err;
}

}  // namespace
