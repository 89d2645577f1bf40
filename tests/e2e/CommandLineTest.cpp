#include <gtest/gtest.h>

#include <filesystem>

#include "RunProcess.h"

namespace {
const std::string kKuvo = std::string(KUVO_BINARY_DIR) + "/kuvo";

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ProcessResult r = RunProcess(kKuvo + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
  }
}

TEST(CommandLine, HeadlessRunsTheRequestedFramesAndExits) {
  std::string data = MakeTempDir("kuvo-e2e-");
  ProcessResult r = RunProcess(kKuvo + " --headless --frames 120 --data-dir " + ShellQuote(data));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ran 120 frames"), std::string::npos) << r.err;
  std::filesystem::remove_all(data);
}

TEST(CommandLine, WithoutADisplayTheGameSaysSoAndRunsTheDemo) {
  std::string data = MakeTempDir("kuvo-e2e-");
  ProcessResult r = RunProcess("env -u DISPLAY -u WAYLAND_DISPLAY " + kKuvo + " --frames 10 --data-dir " +
                               ShellQuote(data));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no display found, running the headless demo instead"), std::string::npos) << r.err;
  std::filesystem::remove_all(data);
}

}  // namespace
