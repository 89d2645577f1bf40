// Shared set-up of the hot-update tests: a fresh engine, a scene with a
// camera and a canvas (tips and masks need one), a throw-away writable
// storage and app content folder, a local HTTP server, and short network
// time-outs so fault cases end quickly.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "EngineFixture.h"
#include "LocalHttpServer.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/net/HttpClient.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

// Base for the hot-update tests. SetUp points process-wide settings at a folder tree private to
// the test, and TearDown puts them back, so a derived class must call both: SetUp before its own
// work, TearDown after it.
class HotUpdateTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A stalled reply is given up after 0.3 s, far inside the 10 s that FramesUntil allows by
    // default.
    engine::net::HttpSettings::stallTimeout = 0.3;
    engine::net::HttpSettings::connectTimeout = 2.0;
    savedPersistent_ = engine::Application::persistentDataPath();
    savedStreaming_ = engine::Application::streamingAssetsPath();
    // Process id, suite and test name together keep test processes running side by side out of
    // each other's folders.
    root = std::filesystem::temp_directory_path() /
           ("kuvo-hot-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an aborted run could still hold bundles that
    // change the result.
    std::filesystem::remove_all(root);
    persistent = root / "persistent";
    streaming = root / "streaming";
    serverDir = root / "server";
    for (const auto& d : {persistent, streaming, serverDir}) std::filesystem::create_directories(d);
    engine::Application::SetPersistentDataPath(persistent);
    engine::Application::SetStreamingAssetsPath(streaming);
    server.SetRoot(serverDir);
    engine::PlayerPrefs::DeleteAll();
    engine::Application::ClearQuitRequest();
  }
  void TearDown() override {
    // The engine is torn down while the paths still point at the test's folders; the folders
    // themselves go last.
    EngineTest::TearDown();
    engine::net::HttpSettings::Reset();
    engine::Application::SetPersistentDataPath(savedPersistent_);
    engine::Application::SetStreamingAssetsPath(savedStreaming_);
    engine::PlayerPrefs::DeleteAll();
    engine::Application::ClearQuitRequest();
    // With an error code a failed delete is ignored instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Gives an empty string when no tips panel is open, so comparing with "" checks that no tip is
  // shown.
  static std::string TipText() {
    engine::GameObject* t = engine::GameObject::Find("Canvas/TipsPanel(Clone)/TipsText");
    return t ? t->GetComponent<engine::Text>()->text : std::string();
  }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes can be read back as
    // soon as this returns.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Steps frames until `done` holds, by wall-clock time (network answers
  // arrive in real time); fails with `what`.
  static bool FramesUntil(const std::function<bool()>& done, const std::string& what, double seconds = 10.0) {
    // The condition is tested before the first step, so one that already holds costs no frame. A
    // time-out is a non-fatal failure plus false; callers wrap the call in ASSERT_TRUE to stop
    // there.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "timed out waiting for: " << what;
        return false;
      }
      // Each pass advances the game by 1/60 s without sleeping, so game time and wall-clock time
      // are unrelated here.
      engine::World::Get().Step(1.0 / 60.0);
    }
    return true;
  }

  std::filesystem::path root, persistent, streaming, serverDir;
  LocalHttpServer server;

private:
  std::filesystem::path savedPersistent_, savedStreaming_;
};
