// PlaySteps: runs a player's steps on the scenes a test has loaded, one step
// a frame on the fixed 60 Hz clock, and fails with the runner's own account
// of the step that did not pass (or of the frames running out).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/core/World.h"
#include "engine/steps/StepRunner.h"
#include "engine/steps/StepScript.h"
#include "services/AnalyticsSDKManager.h"

inline void PlaySteps(const std::string& steps, int maxFrames) {
  engine::StepScript script = engine::ParseStepScript(steps);
  ASSERT_FALSE(script.error) << script.error->message;
  engine::StepRunner runner(script.steps);
  for (int i = 0; i < maxFrames && !runner.finished(); ++i) {
    runner.BeforeFrame();
    engine::World::Get().Step(1.0 / 60.0);
    runner.AfterFrame();
    // The analytics check answers on its own thread, in real time.
    if (!AnalyticsSDKManager::instance().checkFinish.load()) std::this_thread::yield();
  }
  ASSERT_TRUE(runner.finished()) << "the steps ran out of frames at line " << runner.currentLine();
  ASSERT_EQ(runner.exitCode(), 0) << runner.failure();
}
