// Small helpers for the flow tests: a private resource folder searched
// before the built-in ones, WAV files written into it, and a scene with a
// main camera and a canvas.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "EngineFixture.h"
#include "data/DataFolders.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace flowtest {

// A 16-bit mono WAV of `seconds` of a quiet square wave.
inline void WriteWav(const std::filesystem::path& file, float seconds = 0.25f, int rate = 22050) {
  std::filesystem::create_directories(file.parent_path());
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t dataBytes = frames * 2;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>((i / 50) % 2 ? 3000 : -3000));
}

}  // namespace flowtest

class FlowTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedRoots_ = engine::Resources::roots();
    resourceDir =
        std::filesystem::temp_directory_path() / ("kuvo-flow-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(resourceDir);
    std::filesystem::create_directories(resourceDir);
    engine::Resources::AddRoot(resourceDir);
    engine::Resources::ClearCache();
    engine::PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    EngineTest::TearDown();
    if (overridden_) DataFolders::ClearOverride();
    engine::Resources::SetRoots(savedRoots_);
    engine::Resources::ClearCache();
    engine::PlayerPrefs::DeleteAll();
    std::error_code ec;
    std::filesystem::remove_all(resourceDir, ec);
  }

  // A main camera and a root canvas named "Canvas".
  static engine::GameObject* MakeCameraAndCanvas() {
    engine::GameObject* cam = engine::GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    return canvas;
  }

  // Throw-away database folders holding copies of the packaged databases,
  // used by every DataService until the test ends.
  void UseFreshDatabases() {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(KUVO_GENERATED_DIR) / "package";
    DataFolders folders;
    folders.persistentDataPath = resourceDir / "persistent";
    folders.packagePath = resourceDir / "package";
    fs::create_directories(folders.persistentDataPath);
    fs::create_directories(folders.packagePath);
    for (const char* name : {"Base", "User"}) {
      ASSERT_TRUE(fs::exists(built / name)) << "packaged database " << name << " was not built";
      fs::copy_file(built / name, folders.packagePath / name);
    }
    DataFolders::Override(folders);
    overridden_ = true;
  }

  std::filesystem::path resourceDir;

private:
  bool overridden_ = false;
  std::vector<std::filesystem::path> savedRoots_;
};
