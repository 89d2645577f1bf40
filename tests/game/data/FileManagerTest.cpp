/*
 * Runs the first-start copy against a catalogue each test writes itself, then checks the log, the
 * copied bytes and the setting kept for each file. A test packages its own Base, puts files into
 * the package or the persistent folder, calls FirstOpenApp and looks at the result. The catalogue
 * has to be packaged before Base is first opened, because that opening installs it into the
 * persistent folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/DataService.h"
#include "data/FileManager.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class FileManagerTest : public datatest::DataFoldersWithPrefsTest {
protected:
  // A catalogue whose CopyFile table lists `rows` (filename, filepath).
  void Catalogue(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string sql = "CREATE TABLE CopyFile (id INTEGER PRIMARY KEY, filename TEXT, filepath TEXT);";
    // Ids follow the order of `rows`, and the tests expect the copy to log its files in that
    // order: {"a", "b"} become rows 1 and 2.
    int id = 1;
    for (const auto& [name, folder] : rows) {
      sql += "INSERT INTO CopyFile VALUES (" + std::to_string(id++) + ", '" + name + "', '" + folder + "');";
    }
    PackageFromSql("Base", sql);
  }
};

TEST_F(FileManagerTest, FirstRunCopiesEveryListedFileAndLogsEachStep) {
  Catalogue({{"a", "process"}, {"b", "process"}});
  datatest::WriteAll(Packaged("a"), "[{\"time\":0.0}]");
  datatest::WriteAll(Packaged("b"), "[]");
  { DataService base("Base"); }  // the catalogue is installed before the copy runs

  // Capturing starts after the install above, so that its lines stay out of the exact comparison
  // below.
  engine::LogCapture log;
  EXPECT_TRUE(FileManager::FirstOpenApp());
  // Three lines for each copied file and one at the end, seven for two files. The odd spacing is
  // part of the expected text.
  EXPECT_EQ(log.Lines(), (Lines{"anot in Persistent path", "Database written", "a  written", "bnot in Persistent path",
                                "Database written", "b  written", "All File is copy"}));
  EXPECT_EQ(datatest::ReadAll(Persistent("process/a")), "[{\"time\":0.0}]");
  EXPECT_EQ(datatest::ReadAll(Persistent("process/b")), "[]");
  EXPECT_TRUE(FileManager::IsCopyFile("a"));
  // The mark of a finished copy is a setting under the bare file name, without its folder.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("b", 0), 1);

  log.Clear();
  EXPECT_TRUE(FileManager::FirstOpenApp());
  EXPECT_EQ(log.Lines(), (Lines{"All File is copy"}));
}

TEST_F(FileManagerTest, FilesAlreadyInPlaceAreMarkedWithoutReadingThePackage) {
  // Neither file is packaged, so a run that went to the package for them would have nothing to
  // copy.
  Catalogue({{"a", "process"}, {"b", "process"}});
  datatest::WriteAll(Persistent("process/a"), "player's a");
  datatest::WriteAll(Persistent("process/b"), "player's b");
  // A stored 0 must count the same as no setting at all: "a" has the 0, "b" has nothing, and both
  // end up marked.
  engine::PlayerPrefs::SetInt("a", 0);  // cleared settings, files kept
  { DataService base("Base"); }

  engine::LogCapture log;
  EXPECT_TRUE(FileManager::FirstOpenApp());
  EXPECT_EQ(log.Lines(), (Lines{"a  written", "b  written", "All File is copy"}));
  EXPECT_EQ(datatest::ReadAll(Persistent("process/a")), "player's a") << "never overwritten";
  EXPECT_TRUE(FileManager::IsCopyFile("a"));
  EXPECT_TRUE(FileManager::IsCopyFile("b"));
}

TEST_F(FileManagerTest, PackagedFilesAreFoundAtTheTopOrInTheirDestinationFolder) {
  Catalogue({{"top.json", "process"}, {"nested.json", "process"}});
  datatest::WriteAll(Packaged("top.json"), "top");
  datatest::WriteAll(Packaged("process/nested.json"), "nested");
  // No DataService is opened first here, so the call has to bring the catalogue into place itself.
  EXPECT_TRUE(FileManager::FirstOpenApp());
  EXPECT_EQ(datatest::ReadAll(Persistent("process/top.json")), "top");
  EXPECT_EQ(datatest::ReadAll(Persistent("process/nested.json")), "nested");
}

TEST_F(FileManagerTest, AnUnreadablePackagedFileIsReportedAndTriedAgainNextStart) {
  Catalogue({{"missing", "process"}, {"b", "process"}});
  datatest::WriteAll(Packaged("b"), "b");

  engine::LogCapture log;
  EXPECT_FALSE(FileManager::FirstOpenApp());
  EXPECT_FALSE(log.Contains("All File is copy")) << "a missing file is not reported as copied";
  EXPECT_TRUE(log.Contains("missing"));
  EXPECT_FALSE(fs::exists(Persistent("process/missing")));
  EXPECT_FALSE(FileManager::IsCopyFile("missing"));
  // "b" is listed after the failing row, so this shows that one failure does not end the loop.
  EXPECT_TRUE(FileManager::IsCopyFile("b"));

  datatest::WriteAll(Packaged("missing"), "late");
  log.Clear();
  EXPECT_TRUE(FileManager::FirstOpenApp());
  // Only the unmarked file is handled on the second run; "b" leaves no line.
  EXPECT_EQ(log.Lines(),
            (Lines{"missingnot in Persistent path", "Database written", "missing  written", "All File is copy"}));
}

TEST_F(FileManagerTest, RowsNamingPathsOutsideTheDataFolderAreRefused) {
  // Joined to the persistent folder, the first row means persistent/escape, the absolute "/tmp"
  // replaces the folder altogether, and the last two both climb to "up" beside it.
  Catalogue({{"../escape", "process"}, {"x", "/tmp"}, {"y", "../up"}, {"z", "a/../../up"}});
  // The sources exist, so a row that is not copied was refused and not merely missing.
  for (const char* name : {"escape", "x", "y", "z"}) datatest::WriteAll(Packaged(name), "bad");
  datatest::WriteAll(Packaged("../escape"), "bad");

  engine::LogCapture log;
  EXPECT_FALSE(FileManager::FirstOpenApp());
  EXPECT_FALSE(fs::exists(Persistent("escape")));
  EXPECT_FALSE(fs::exists(root_ / "up"));
  EXPECT_FALSE(fs::exists(Persistent("up")));
  // /tmp is shared with other programs, so a file named x there counts only if it holds this
  // test's bytes.
  EXPECT_FALSE(fs::exists(fs::path("/tmp/x")) && datatest::ReadAll("/tmp/x") == "bad");
  EXPECT_FALSE(FileManager::IsCopyFile("x"));
}

}  // namespace
