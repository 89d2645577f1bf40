// A player's steps file from the tests' data folder played on the real game,
// headless, in a throw-away data folder whose settings can be read after.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "RunProcess.h"

class StepFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    data = MakeTempDir("kuvo-steps-");
    std::filesystem::create_directories(data + "/d");
  }
  void TearDown() override { std::filesystem::remove_all(data); }
  // Settings of a player whose tutorial is behind them: the title's Start
  // leads to the menu. `ints` adds further whole-number settings.
  void TutorialDone(const std::string& ints = "") {
    std::ofstream(data + "/d/settings.json")
        << R"({"floats": {}, "ints": {"GuidePlay": 1)" << (ints.empty() ? "" : ", " + ints) << R"(}, "strings": {}})";
  }
  ProcessResult Run(const std::string& stepsFile, const std::string& extra = "") const {
    return RunProcess(std::string(KUVO_BINARY_DIR) + "/kuvo --headless --steps " +
                      ShellQuote(std::string(KUVO_TEST_DATA_DIR) + "/" + stepsFile) + " --data-dir " +
                      ShellQuote(data + "/d") + " " + extra);
  }
  nlohmann::json Settings() const {
    std::ifstream in(data + "/d/settings.json");
    return nlohmann::json::parse(in, nullptr, false);
  }
  std::string data;
};
