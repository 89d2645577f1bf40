// Where the game reads and writes analysis files and camera schedules.
#include <gtest/gtest.h>

#include <filesystem>

#include "AnalysisTestSupport.h"
#include "analysis/SongDataManager.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

// Runs the game's own file functions against temporary folders. One fixture points the persistent
// path at such a folder, and its tests write and read lists by song name while the global game
// mode chooses the subfolder. The other swaps the resource roots for a folder of its own and loads
// camera schedules that its tests put there as JSON. Both change state shared by the whole
// process, so each undoes its changes when a test ends.
class SongDataManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousDataPath_ = engine::Application::persistentDataPath();
    // The path is held in two places, the engine and the global state. Both are set, so code that
    // uses either one lands in the temporary folder.
    engine::Application::SetPersistentDataPath(data_.path());
    Global::g_ApplicationpPersistentDataPath = data_.path().string();
  }
  void TearDown() override {
    engine::Application::SetPersistentDataPath(previousDataPath_);
    Global::ResetForTests();
  }
  std::vector<SpectralFluxInfo> ThreePeaks() {
    std::vector<SpectralFluxInfo> list(3);
    for (int i = 0; i < 3; ++i) {
      list[i].time = 1.0f + static_cast<float>(i);
      list[i].isPeak = true;
    }
    return list;
  }

  TempFolder data_;
  fs::path previousDataPath_;
};

TEST_F(SongDataManagerTest, EachGameModeUsesItsFolderAndTheNameWithoutExtension) {
  struct Case {
    GameMode mode;
    const char* name;
    const char* folder;
  };
  for (const Case& c : {Case{GameMode::My, "12_p", "myprocess"}, Case{GameMode::Kuvo, "X", "process"},
                        Case{GameMode::Guide, "G", "process"}}) {
    // The mode has to be set before the write and stay the same for the read, because it decides
    // the folder for both. My uses myprocess; Kuvo and Guide share process.
    Global::gameMode = c.mode;
    ASSERT_TRUE(SongDataManager::WriteSongDateFile(c.name, ThreePeaks()));
    EXPECT_TRUE(fs::is_regular_file(data_.path() / c.folder / c.name)) << c.folder << "/" << c.name;
    auto back = SongDataManager::RederSongDateFile(c.name);
    ASSERT_TRUE(back.has_value()) << c.name;
    ExpectSameSamples(ThreePeaks(), *back);
  }
  Global::gameMode = GameMode::Kuvo;
  EXPECT_FALSE(SongDataManager::RederSongDateFile("12_p").has_value()) << "a Kuvo session never reads myprocess";
}

TEST_F(SongDataManagerTest, LogsWhetherTheFileIsThere) {
  engine::LogCapture log;
  EXPECT_FALSE(SongDataManager::RederSongDateFile("Song7").has_value());
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Error);
  EXPECT_EQ(log.Entries()[0].text, "Not Have The SoneDate :Song7");

  log.Clear();
  ASSERT_TRUE(SongDataManager::WriteSongDateFile("Song7", ThreePeaks()));
  ASSERT_EQ(log.Entries().size(), 1u);
  // A write that succeeds is logged at the Error level too, so the level alone does not tell
  // success from failure.
  EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Error);
  EXPECT_EQ(log.Entries()[0].text, "Write The SoneDate :Song7");

  log.Clear();
  EXPECT_TRUE(SongDataManager::RederSongDateFile("Song7").has_value());
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Reder The SoneDate :Song7"});
}

TEST_F(SongDataManagerTest, AnEmptyListIsWrittenAsTwoBracketsAndReadsBackEmpty) {
  ASSERT_TRUE(SongDataManager::WriteSongDateFile("empty", {}));
  EXPECT_EQ(*engine::ReadFileBytes(data_.path() / "process" / "empty"), "[]");
  auto back = SongDataManager::RederSongDateFile("empty");
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST_F(SongDataManagerTest, ADamagedFileReadsAsMissingUntilTheNextWriteMendsIt) {
  const fs::path file = data_.path() / "process" / "broken";
  // The text breaks off inside the word true, so the file is there but does not parse. The log
  // must therefore hold both the line for a file found and the line for its refusal.
  ASSERT_TRUE(engine::WriteFileAtomic(file, "[{\"time\":1.0,\"isPeak\":tr"));
  engine::LogCapture log;
  EXPECT_FALSE(SongDataManager::RederSongDateFile("broken").has_value());
  EXPECT_TRUE(log.Contains("Reder The SoneDate :broken"));
  EXPECT_TRUE(log.Contains("the song will be analysed again"));

  ASSERT_TRUE(SongDataManager::WriteSongDateFile("broken", ThreePeaks()));
  auto back = SongDataManager::RederSongDateFile("broken");
  ASSERT_TRUE(back.has_value());
  ExpectSameSamples(ThreePeaks(), *back);
}

TEST_F(SongDataManagerTest, NamesThatAreNotPlainFileNamesReachNoFile) {
  // From the process folder, ../User would lead to this file, so its unchanged content at the end
  // shows that the name was stopped.
  ASSERT_TRUE(engine::WriteFileAtomic(data_.path() / "User", "database"));
  for (const char* bad : {"../User", "", "..", "a/b"}) {
    std::string error;
    EXPECT_FALSE(SongDataManager::WriteSongDateFile(bad, ThreePeaks(), &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_FALSE(SongDataManager::RederSongDateFile(bad).has_value()) << bad;
  }
  EXPECT_EQ(*engine::ReadFileBytes(data_.path() / "User"), "database");
}

TEST_F(SongDataManagerTest, WritingWithoutAPersistentFolderFails) {
  // The name x is a plain one, which leaves the empty folder path as the reason for the failure.
  Global::g_ApplicationpPersistentDataPath.clear();
  std::string error;
  EXPECT_FALSE(SongDataManager::WriteSongDateFile("x", ThreePeaks(), &error));
  EXPECT_FALSE(error.empty());
}

class CameraResourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousRoots_ = engine::Resources::roots();
    // The roots are replaced, not added to, so a resource outside this test's folder cannot answer
    // a load.
    engine::Resources::SetRoots({root_.path()});
  }
  void TearDown() override { engine::Resources::SetRoots(previousRoots_); }
  void Put(const std::string& path, const std::string& text) {
    // Resources are named without an extension, as the loader takes them, and stored as .json. A
    // failed ASSERT here leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(engine::WriteFileAtomic(root_.path() / (path + ".json"), text));
  }
  TempFolder root_;
  std::vector<fs::path> previousRoots_;
};

TEST_F(CameraResourceTest, ReadsTheActionsInStoredOrder) {
  // The result holds what is under CameraActions, not the outer actionEnum and nodeTime. The
  // second action leaves out roundCount, which must read as 0, and gives whole numbers for float
  // fields.
  Put("Camera/Song1",
      R"({"actionEnum":4,"nodeTime":2.5,"CameraActions":[)"
      R"({"actionEnum":1,"nodeTime":3.0,"roundCount":2,"zoom":0.0,"angleX":0.0,"angleY":10.0,"totalTime":8.0},)"
      R"({"actionEnum":3,"nodeTime":20.5,"angleX":-142,"zoom":9,"totalTime":6}]})");
  auto actions = SongDataManager::LoadCameraActionData("Camera/Song1");
  ASSERT_TRUE(actions.has_value());
  ASSERT_EQ(actions->size(), 2u);
  EXPECT_EQ((*actions)[0].actionEnum, CameraActionEnum::Round);
  EXPECT_EQ((*actions)[0].roundCount, 2);
  EXPECT_EQ((*actions)[0].angleY, 10.0f);
  EXPECT_EQ((*actions)[0].totalTime, 8.0f);
  EXPECT_EQ((*actions)[1].actionEnum, CameraActionEnum::Angle);
  EXPECT_EQ((*actions)[1].nodeTime, 20.5f);
  EXPECT_EQ((*actions)[1].angleX, -142.0f);
  EXPECT_EQ((*actions)[1].zoom, 9.0f);
  EXPECT_EQ((*actions)[1].roundCount, 0);
}

TEST_F(CameraResourceTest, AMissingOrUnusableResourceGivesNothingAndAnEmptyOneNoActions) {
  EXPECT_FALSE(SongDataManager::LoadCameraActionData("Camera/None").has_value());
  Put("Camera/Empty", R"({"actionEnum":0,"nodeTime":0.0,"CameraActions":[]})");
  // An empty schedule is a usable resource: the optional holds a value, unlike for a missing one.
  auto empty = SongDataManager::LoadCameraActionData("Camera/Empty");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // In turn these are a list at the top level, a text in place of a number, broken JSON, and a
  // number where the list of actions belongs.
  for (const char* bad : {"[1,2]", R"({"CameraActions":[{"zoom":"far"}]})", "{", R"({"CameraActions":3})"}) {
    Put("Camera/Bad", bad);
    engine::LogCapture log;
    EXPECT_FALSE(SongDataManager::LoadCameraActionData("Camera/Bad").has_value()) << bad;
    EXPECT_TRUE(log.Contains("Camera resource \"Camera/Bad\" cannot be used")) << bad;
  }
}

}  // namespace
