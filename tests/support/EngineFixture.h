// EngineTest: a fresh, empty engine for each test, stepped with a fixed dt.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Modules.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::InstallEngineModules();
    engine::ResetEngineState();
  }
  void TearDown() override { engine::ResetEngineState(); }

  static void Frames(int n, double dt = 1.0 / 60.0) { engine::World::Get().StepFrames(n, dt); }

  // Steps frames until `done` holds; fails the test with `what` after `maxFrames`.
  static bool StepUntil(const std::function<bool()>& done, int maxFrames, const std::string& what,
                        double dt = 1.0 / 60.0) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine::World::Get().Step(dt);
    }
    if (done()) return true;
    ADD_FAILURE() << "timed out after " << maxFrames << " frames waiting for: " << what;
    return false;
  }

  engine::LogCapture log;
};
