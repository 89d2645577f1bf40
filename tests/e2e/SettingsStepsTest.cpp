// The settings panel on the real game, one process after another: what a
// player set is there at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "E2eFiles.h"
#include "RunProcess.h"

namespace fs = std::filesystem;

namespace {

// Plays a step file that changes settings from the title, checks the settings file it leaves
// behind, then starts a second process on the same data folder and expects the panel to show those
// values. The order matters: the first process must have exited before its file is read, and the
// folder is removed after the second run.
TEST(SettingsSteps, WhatThePlayerSetOnTheTitleIsThereAtTheNextStart) {
  const std::string data = MakeTempDir("kuvo-settings-");
  const std::string dataDir = data + "/d";
  const std::string first = std::string(KUVO_TEST_DATA_DIR) + "/SettingsFromTheTitle.steps";
  ProcessResult r =
      RunProcess(kKuvo + " --headless --steps " + ShellQuote(first) + " --data-dir " + ShellQuote(dataDir));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("---OnSettingsButtonClick---"), std::string::npos);
  EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;

  // The settings file holds what was set, under the names the game reads.
  std::ifstream in(fs::path(dataDir) / "settings.json");
  ASSERT_TRUE(in) << "no settings file in " << dataDir;
  // With exceptions turned off, broken JSON gives a discarded value, which the next check reports
  // as a test failure.
  const nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(settings.is_discarded());
  // The fallback 0 differs from the expected 1, so a missing key fails here as well.
  EXPECT_EQ(settings.value("/ints/ReducedFlashing"_json_pointer, 0), 1) << settings.dump();
  EXPECT_EQ(settings.value("/ints/AudioOffsetMs"_json_pointer, 0), 3) << settings.dump();
  EXPECT_NEAR(settings.value("/floats/MusicVolume"_json_pointer, 1.0), 0.8, 1e-4) << settings.dump();
  EXPECT_NEAR(settings.value("/floats/EffectsVolume"_json_pointer, 1.0), 1.0, 1e-6) << "left as it was";

  const std::string second = data + "/again.steps";
  // The panel shows the stored numbers in its own form: 0.8 as "80%" and 3 as "+3 ms".
  std::ofstream(second) << "wait-for Canvas/LogoButtons/ButtonSettings 60\n"
                           "click ButtonSettings\n"
                           "wait-for Canvas/PanelSettings 1\n"
                           "expect-text 80%\n"
                           "expect-text +3 ms\n";
  ProcessResult again =
      RunProcess(kKuvo + " --headless --steps " + ShellQuote(second) + " --data-dir " + ShellQuote(dataDir));
  EXPECT_EQ(again.status, 0) << again.err;
  fs::remove_all(data);
}

}  // namespace
