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
#include "WavBytes.h"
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
  std::ofstream(file, std::ios::binary) << WavBytes(seconds, rate);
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
