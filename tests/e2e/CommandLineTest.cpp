/*
 * Runs the real programs as child processes and checks their exit status and fragments of what
 * they print. Tests that play a game give it a fresh temporary data folder, which keeps lock files
 * and saved data from passing between tests. The lock test is one sequence whose steps depend on
 * each other: a first game holds the folder, a second is refused, the first is killed, and a third
 * takes over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "E2eFiles.h"
#include "RunProcess.h"

namespace {

// One command line and its expected answer. inOut and inErr are searched for as fragments, so the
// text around them may change freely.
struct Case {
  const char* args;
  int status;
  const char* inOut;
  const char* inErr;
};

TEST(CommandLine, AnswersHelpVersionAndBadOptions) {
  const Case cases[] = {
      {"--help", 0, "--headless", ""},
      {"--version", 0, "kuvo ", ""},
      {"--frames", 2, "", "--frames needs a value"},
      {"--frames -3 --headless", 2, "", "--frames needs a whole number"},
      {"--bogus", 2, "", "unknown option --bogus"},
      {"--mode both", 2, "", "--mode is kuvo or my"},
      {"--headless --seed x", 2, "", "--seed needs a whole number"},
      {"--headless --quality ultra", 2, "", "--quality needs low, medium, high or auto, not \"ultra\""},
      {"--help", 0, "--show-fps", ""},
  };
  // The launcher answers these by itself: a copy of it with no game beside
  // it gives the same answers, in the same words.
  const std::string alone = MakeTempDir("kuvo-launcher-");
  std::filesystem::copy_file(kKuvo, alone + "/kuvo");
  for (const std::string& kuvo : {kKuvo, alone + "/kuvo"}) {
    for (const auto& c : cases) {
      // All cases share the same checks below, so the trace is what tells which program and
      // arguments failed.
      SCOPED_TRACE(kuvo + " " + c.args);
      // The path is quoted but the arguments are not, so that "--mode both" reaches the program as
      // two words.
      ProcessResult r = RunProcess(ShellQuote(kuvo) + " " + c.args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
      EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
  }
  // The whole output is compared here, not a fragment, so even a difference in spacing fails.
  EXPECT_EQ(RunProcess(ShellQuote(alone + "/kuvo") + " --version").out,
            RunProcess(std::string(KUVO_BINARY_DIR) + "/kuvo-game --version").out)
      << "the launcher and the game report one version";
  // Unlike the options above, this one needs the game itself. Bad options also end with status 2,
  // so the message is what shows the right failure.
  const ProcessResult game = RunProcess(ShellQuote(alone + "/kuvo") + " --headless --frames 1");
  EXPECT_EQ(game.status, 2);
  EXPECT_NE(game.err.find("cannot start the game"), std::string::npos) << game.err;
  // The checks above are EXPECT, not ASSERT, so the folder is removed even after one of them
  // fails.
  std::filesystem::remove_all(alone);
}

TEST(CommandLine, HeadlessRunsTheRequestedFramesAndExits) {
  std::string data = MakeTempDir("kuvo-e2e-");
  ProcessResult r = RunProcess(kKuvo + " --headless --frames 120 --data-dir " + ShellQuote(data));
  EXPECT_EQ(r.status, 0) << r.err;
  // A game that stopped early could also exit with 0; the reported count shows that all 120 frames
  // ran.
  EXPECT_NE(r.err.find("ran 120 frames"), std::string::npos) << r.err;
  std::filesystem::remove_all(data);
}

// The variables are removed for the child only. --headless is left out on purpose, so the game has
// to notice the lack of a display by itself.
TEST(CommandLine, WithoutADisplayTheGameSaysSoAndRunsTheDemo) {
  std::string data = MakeTempDir("kuvo-e2e-");
  ProcessResult r =
      RunProcess("env -u DISPLAY -u WAYLAND_DISPLAY " + kKuvo + " --frames 10 --data-dir " + ShellQuote(data));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no display found, running the headless demo instead"), std::string::npos) << r.err;
  std::filesystem::remove_all(data);
}

}  // namespace

namespace {

TEST(CommandLine, ASecondGameOnTheSameDataFolderSaysTheGameIsRunningAndALeftLockIsTakenOver) {
  std::string data = MakeTempDir("kuvo-e2e-");
  const std::string lockFile = data + "/kuvo.lock";
  // The first game runs in the background (far more frames than it can run
  // in the test's time) until the test kills it.
  const std::string first =
      kKuvo + " --headless --seconds 1000000 --fps 1000 --data-dir " + ShellQuote(data) + " >/dev/null 2>&1 & echo $!";
  // The shell puts the game in the background and prints its process number through $!. The game's
  // own output is discarded, which leaves that number as the only text to parse.
  ProcessResult bg = RunProcess(first);
  const long pid = std::stol(bg.out);
  // Kills the first game on every way out, including the early return of a failed ASSERT. By the
  // normal end the process is already gone, and the redirect hides the complaint about that.
  struct KillOnExit {
    long pid;
    ~KillOnExit() { RunProcess("kill -9 " + std::to_string(pid) + " 2>/dev/null"); }
  } guard{pid};
  bool locked = false;
  for (int i = 0; i < 200 && !locked; ++i) {
    std::ifstream in(lockFile);
    long inFile = 0;
    // A file that is absent, empty or holds only part of the number leaves `locked` false, and the
    // loop tries again.
    locked = (in >> inFile) && inFile == pid;
    if (!locked) RunProcess("sleep 0.05");  // polling a child process, limited to ten seconds
  }
  ASSERT_TRUE(locked) << "the first game never wrote its lock file";
  // Uses the same data folder while the first game still runs, which is what must make it refuse.
  ProcessResult second = RunProcess(kKuvo + " --headless --frames 5 --data-dir " + ShellQuote(data));
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.err.find("the game is already running"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("process " + std::to_string(pid)), std::string::npos) << second.err;

  // Killed without a chance to clean up, the first game leaves its lock file behind.
  const std::string p = std::to_string(pid);
  // Signal 9 cannot be caught, so no clean-up code runs. kill -0 sends nothing and only asks
  // whether the process exists; the loop waits up to 250 x 0.02 = 5 seconds, because the third
  // game must not start while the first is still alive.
  RunProcess("kill -9 " + p + "; for i in $(seq 250); do kill -0 " + p + " 2>/dev/null || break; sleep 0.02; done");
  // Without the leftover file the third run would be an ordinary start and prove nothing, so the
  // test stops here.
  ASSERT_TRUE(std::filesystem::exists(lockFile));
  ProcessResult third = RunProcess(kKuvo + " --headless --frames 5 --data-dir " + ShellQuote(data));
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_NE(third.err.find("lock taken over from process " + std::to_string(pid)), std::string::npos) << third.err;
  EXPECT_FALSE(std::filesystem::exists(lockFile)) << "a clean exit removes the lock file";
  std::filesystem::remove_all(data);
}

// DISPLAY is set here, so merely looking for the variable is not enough: the game has to find out
// that nothing answers. The two other variables are removed so that they cannot steer it to a
// different display.
TEST(CommandLine, ADisplayNamedButNotReachableIsTreatedAsNoDisplay) {
  std::string data = MakeTempDir("kuvo-e2e-");
  // A display number nobody serves: X would fall back to an invisible window.
  ProcessResult r = RunProcess("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987 " + kKuvo +
                               " --frames 10 --data-dir " + ShellQuote(data));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no display found, running the headless demo instead"), std::string::npos) << r.err;
  // The window message must be absent as well, which rules out a run that opened a window before
  // falling back.
  EXPECT_EQ(r.err.find("window 1280x720"), std::string::npos) << r.err;
  std::filesystem::remove_all(data);
}

}  // namespace
