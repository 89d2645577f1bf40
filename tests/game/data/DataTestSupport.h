// Fixture pieces shared by the data tests: a throw-away persistent folder
// and package folder per test, holding copies of the packaged databases.
#pragma once
#include <gtest/gtest.h>
#include "engine/prefs/PlayerPrefs.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "data/DataFolders.h"

namespace datatest {

namespace fs = std::filesystem;

inline fs::path BuiltPackage() { return fs::path(KUVO_GENERATED_DIR) / "package"; }

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh pair of folders; DataFolders::Current() points at them while the
// fixture lives. The package starts with the built Base and User.
class DataFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device seed;
    root_ = fs::temp_directory_path() / ("kuvo-data-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    folders_.persistentDataPath = root_ / "persistent";
    folders_.packagePath = root_ / "package";
    fs::create_directories(folders_.persistentDataPath);
    fs::create_directories(folders_.packagePath);
    for (const char* name : {"Base", "User"}) {
      ASSERT_TRUE(fs::exists(BuiltPackage() / name)) << "packaged database " << name << " was not built";
      fs::copy_file(BuiltPackage() / name, folders_.packagePath / name);
    }
    DataFolders::Override(folders_);
  }

  void TearDown() override {
    DataFolders::ClearOverride();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Persistent(const std::string& name) const { return folders_.persistentDataPath / name; }
  fs::path Packaged(const std::string& name) const { return folders_.packagePath / name; }

  // Replaces the packaged database `name` with one made from `sql`.
  void PackageFromSql(const std::string& name, const std::string& sql) {
    fs::remove(Packaged(name));
    SQLite::Database db(Packaged(name).string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
  }

  fs::path root_;
  DataFolders folders_;
};

// Data folders plus settings kept in the test's own persistent folder, for
// the steps that remember what they did in settings.
class DataFoldersWithPrefsTest : public DataFoldersTest {
protected:
  void SetUp() override {
    DataFoldersTest::SetUp();
    engine::PlayerPrefs::Open(folders_.persistentDataPath);
    engine::PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    engine::PlayerPrefs::DeleteAll();
    engine::PlayerPrefs::Close();
    DataFoldersTest::TearDown();
  }
};

}  // namespace datatest
