/*
 * Runs the catalogue start-up against temporary packaged and persistent folders and checks what it
 * leaves on disk, in the global maps, in the preferences and in the log. The fixture clears the
 * global state and the preferences around each test, because both outlive a single start. The
 * tests cover a first and a repeated start, a damaged player database and a missing catalogue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/CatalogueLoader.h"
#include "data/DataService.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "state/Global.h"

namespace {

namespace fs = std::filesystem;

class CatalogueLoaderTest : public datatest::DataFoldersTest {
protected:
  // The base class goes first because it provides the folders used below. The preferences are then
  // opened inside the test's own persistent folder and emptied.
  void SetUp() override {
    DataFoldersTest::SetUp();
    Global::ResetForTests();
    engine::PlayerPrefs::Open(folders_.persistentDataPath);
    engine::PlayerPrefs::DeleteAll();
    // Stand-ins for the prepared analysis files the catalogue lists.
    SQLite::Database packaged(Packaged("Base").string(), SQLite::OPEN_READONLY);
    // The names come from the packaged table itself, so the files written here match the ones
    // start-up is told to copy.
    SQLite::Statement rows(packaged, "SELECT filename, filepath FROM CopyFile");
    while (rows.executeStep()) {
      CopyFile row{0, rows.getColumn(0).getString(), rows.getColumn(1).getString()};
      datatest::WriteAll(Packaged(row.filepath) / row.filename, "[]");
      copyFiles_.push_back(row);
    }
  }
  // Undoes SetUp in reverse: the preferences live in the folder managed by the base class, so they
  // are closed before its teardown runs.
  void TearDown() override {
    engine::PlayerPrefs::DeleteAll();
    engine::PlayerPrefs::Close();
    Global::ResetForTests();
    DataFoldersTest::TearDown();
  }

  static size_t CopyLines(const engine::LogCapture& log) {
    size_t n = 0;
    for (const std::string& line : log.Lines()) {
      // Each line adds 0 or 1, even if it contains both phrases.
      n += line.find("written") != std::string::npos || line.find("not in Persistent path") != std::string::npos;
    }
    return n;
  }

  std::vector<CopyFile> copyFiles_;
};

TEST_F(CatalogueLoaderTest, AFreshDataFolderIsFilledOnceAndTheCatalogueLoaded) {
  ASSERT_EQ(copyFiles_.size(), 6u);
  engine::LogCapture log;
  ASSERT_TRUE(CatalogueLoader::StartUp());
  EXPECT_TRUE(fs::exists(Persistent("Base")));
  EXPECT_TRUE(fs::exists(Persistent("User")));
  for (const CopyFile& row : copyFiles_) {
    EXPECT_TRUE(fs::exists(Persistent(row.filepath) / row.filename)) << row.filename;
  }
  EXPECT_EQ(Global::g_DictSongs.size(), 10u);
  EXPECT_EQ(Global::g_DictSongsUser.size(), 10u);
  EXPECT_FALSE(Global::g_DictShops.empty());
  EXPECT_EQ(Global::g_DictDanceSkin.count(Global::g_DanceSkinId), 1u);
  EXPECT_TRUE(Global::g_DictMySongs.empty());
  EXPECT_EQ(Global::g_ApplicationpPersistentDataPath, folders_.persistentDataPath.string());
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FixVersion", 0), 1);
  EXPECT_EQ(log.Count("All File is copy"), 1u);

  // Drops the messages of the first start so that the counts below belong to the second one alone.
  log.Clear();
  ASSERT_TRUE(CatalogueLoader::StartUp());
  EXPECT_EQ(CopyLines(log), 0u) << "a second start copies nothing";
  EXPECT_EQ(log.Count("All File is copy"), 1u);
}

TEST_F(CatalogueLoaderTest, ADamagedPlayerDatabaseDoesNotStopTheStart) {
  ASSERT_TRUE(CatalogueLoader::StartUp());
  // The start before this one created the file. Overwriting it now imitates damage between two
  // runs.
  datatest::WriteAll(Persistent("User"), std::string(3000, '\x01'));
  engine::LogCapture log;
  EXPECT_TRUE(CatalogueLoader::StartUp());
  EXPECT_TRUE(fs::exists(Persistent("User.damaged-1")));
  // The ten rows can only come from a fresh copy of the packaged database, as the overwritten file
  // holds no table.
  EXPECT_EQ(Global::g_DictSongsUser.size(), 10u);
}

TEST_F(CatalogueLoaderTest, AnUnreadableCatalogueIsLoggedAndLeavesTheMapsUntouched) {
  fs::remove(Packaged("Base"));
  // A single marker entry: a size of one afterwards shows that the map was neither cleared nor
  // refilled by the failed load.
  Global::g_DictSongs[1] = Song{};
  engine::LogCapture log;
  EXPECT_FALSE(CatalogueLoader::StartUp());
  EXPECT_TRUE(log.Contains("Loading the catalogue failed"));
  EXPECT_EQ(Global::g_DictSongs.size(), 1u);
  EXPECT_TRUE(Global::g_DictSongsUser.empty());
  // Analyses of the player's own music still find where to write.
  EXPECT_EQ(Global::g_ApplicationpPersistentDataPath, folders_.persistentDataPath.string());
}

}  // namespace
