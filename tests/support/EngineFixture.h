// EngineTest: a fresh, empty engine for each test, stepped with a fixed dt.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "engine/Modules.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::InstallEngineModules();
    engine::ResetEngineState();
  }
  void TearDown() override { engine::ResetEngineState(); }

  static void Frames(int n, double dt = 1.0 / 60.0) { engine::World::Get().StepFrames(n, dt); }

  // A main camera and a root canvas named "Canvas", what scenes with a UI start from.
  static engine::GameObject* MakeCameraAndCanvas() {
    engine::GameObject* cam = engine::GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    return canvas;
  }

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

  // Steps frames until `done` holds, for at most `seconds` of real time:
  // for work that runs on a worker thread in wall-clock time (an analysis),
  // which frames stepped meanwhile do not advance. `beforeFrame` runs
  // before every frame. Fails the test with `what` at the limit.
  static bool StepUntilRealTime(const std::function<bool()>& done, double seconds, const std::string& what,
                                const std::function<void()>& beforeFrame = {}, double dt = 1.0 / 60.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "timed out after " << seconds << " s of real time waiting for: " << what;
        return false;
      }
      if (beforeFrame) beforeFrame();
      engine::World::Get().Step(dt);
    }
    return true;
  }

  engine::LogCapture log;
};
