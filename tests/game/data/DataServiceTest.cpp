/*
 * Exercises the database service on temporary copies of the packaged files: how column values are
 * converted, how rows are read, written and deleted, and how a database is first copied, replaced
 * when damaged, or removed. Opening a service by name creates the persistent copy when there is
 * none, and later openings use that copy. Several tests rely on this: they open and close a
 * service once, change the file behind its back, then open it again. Expected row counts come from
 * the packaged content, such as ten songs in the player database.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/DataService.h"
#include "data/SongResult.h"
#include "engine/core/Log.h"

namespace {

using datatest::DataFoldersTest;
namespace fs = std::filesystem;

class DataServiceTest : public DataFoldersTest {
protected:
  // Runs raw SQL on the persistent copy, standing in for data written by
  // an earlier version or by hand.
  void RawExec(const std::string& name, const std::string& sql) {
    // Opens without the create flag, so it throws if the persistent copy does not exist yet. Tests
    // therefore let a DataService make the copy first and close it before calling this.
    SQLite::Database db(Persistent(name).string(), SQLite::OPEN_READWRITE);
    db.exec(sql);
  }
};

// ---- mapping rules -----------------------------------------------------

TEST_F(DataServiceTest, BoolColumnReadsTrueOnlyForStoredOne) {
  { DataService user("User"); }
  // The 2 and the -1 are the interesting values: a plain test for non-zero would read both as
  // true.
  RawExec("User",
          "UPDATE UserSong SET locked = 2 WHERE id = 1;"
          "UPDATE UserSong SET locked = 1 WHERE id = 2;"
          "UPDATE UserSong SET locked = 0 WHERE id = 3;"
          "UPDATE UserSong SET locked = -1 WHERE id = 4;");
  DataService user("User");
  const auto songs = user.GetUserSongs();
  EXPECT_FALSE(songs.at(1).locked);
  EXPECT_TRUE(songs.at(2).locked);
  EXPECT_FALSE(songs.at(3).locked);
  EXPECT_FALSE(songs.at(4).locked);
}

TEST_F(DataServiceTest, BoolIsWrittenAsZeroOrOne) {
  DataService user("User");
  UserSong row = user.GetUserSongs().at(1);
  row.locked = true;
  user.UpdateSingleData(row);
  // Asks SQLite for the stored type too, because a value saved as the text "1" would also read
  // back as the number 1.
  SQLite::Statement query(user.connection(), "SELECT locked, typeof(locked) FROM UserSong WHERE id = 1");
  ASSERT_TRUE(query.executeStep());
  EXPECT_EQ(query.getColumn(0).getInt64(), 1);
  EXPECT_EQ(query.getColumn(1).getString(), "integer");
}

TEST_F(DataServiceTest, RealColumnIsRoundedToThirtyTwoBitFloat) {
  { DataService base("Base"); }
  // SQLite stores reals in 64 bits. None of the three numbers is exact in 32 bits, so the expected
  // value in each case is the double cast to float.
  RawExec("Base",
          "DELETE FROM GuideSpectralFluxInfo;"
          "INSERT INTO GuideSpectralFluxInfo VALUES (1, 0.1, 0), (2, 1e-7, 1), (3, 12345.678901234, 2);");
  DataService base("Base", DataService::Access::ReadOnly);
  const auto beats = base.ReadFullTable<GuideSpectralFluxInfo>();
  ASSERT_EQ(beats.size(), 3u);
  EXPECT_EQ(beats[0].time, static_cast<float>(0.1));
  EXPECT_EQ(beats[1].time, static_cast<float>(1e-7));
  EXPECT_EQ(beats[2].time, static_cast<float>(12345.678901234));
}

TEST_F(DataServiceTest, RowsComeInStoredOrderWithoutSorting) {
  { DataService base("Base"); }
  // The insertion order differs from both likely sort orders: sorting by id would give 1, 2, 3 and
  // sorting by time 2, 1, 3, while the test expects 3, 1, 2.
  RawExec("Base",
          "DELETE FROM GuideData;"
          "INSERT INTO GuideData VALUES (3, 9.5, 1, 'c', 'C'), (1, 2.0, 8, 'a', 'A'), (2, 0.5, 0, 'b', 'B');");
  DataService base("Base", DataService::Access::ReadOnly);
  const auto rows = base.ReadFullTable<GuideData>();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 3);
  EXPECT_EQ(rows[1].id, 1);
  EXPECT_EQ(rows[2].id, 2);
  // Values outside the enumeration survive as numbers.
  EXPECT_EQ(static_cast<int>(rows[1].guideType), 8);
  EXPECT_EQ(static_cast<int>(rows[2].guideType), 0);
  EXPECT_EQ(rows[0].contenten, "C");
}

TEST_F(DataServiceTest, DuplicateIdInAMapTableIsAnError) {
  // This table declares no key, so SQLite itself accepts the second row with id 1. The clash only
  // shows when the rows are put into a map keyed by id.
  PackageFromSql("Base",
                 "CREATE TABLE Shop (id INTEGER, itemName TEXT, itemType INTEGER, itemRelation "
                 "INTEGER, priceType INTEGER, videoTimes INTEGER, productID TEXT, eventName TEXT);"
                 "INSERT INTO Shop VALUES (1, 'a', 1, 7, 2, 1, '', 'e1'), (1, 'b', 1, 8, 2, 2, '', 'e2');");
  DataService base("Base");
  EXPECT_THROW(base.GetShops(), DataServiceError);
}

TEST_F(DataServiceTest, MissingTableRaisesNamingTheTable) {
  PackageFromSql("Base", "CREATE TABLE Other (x INTEGER);");
  // Opening succeeds although the table is missing. The error belongs to the read that needs the
  // table.
  DataService base("Base");
  // Catches by hand instead of using EXPECT_THROW because the message has to be examined as well.
  try {
    base.GetSongs();
    FAIL() << "reading a missing table must raise";
  } catch (const DataServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("Song"), std::string::npos) << e.what();
  }
}

TEST_F(DataServiceTest, EveryRowTypeRoundTripsThroughItsTable) {
  DataService user("User");
  // Quotes, a semicolon and a comment mark would break or alter a statement assembled from text.
  // The values come back unchanged only if they are handled as data, both in the insert and in the
  // lookup by name.
  MySong song{41, "It's \"quoted\"; DROP TABLE MySong; --", "/music/a'b.mp3", "41_p"};
  user.InsertSingleData(song);
  SongResult result;
  result.songId = 41;
  result.resultLevel = ResultType::B;
  result.result = "B";
  user.InsertSingleData(result);

  const auto songs = user.ReadDataByCondition(&MySong::songName, song.songName);
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0].id, 41);
  EXPECT_EQ(songs[0].songName, song.songName);
  EXPECT_EQ(songs[0].songLoadPath, song.songLoadPath);
  EXPECT_EQ(songs[0].processFilePath, "41_p");
  const auto results = user.ReadDataByCondition(&SongResult::songId, 41);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].resultLevel, ResultType::B);
  EXPECT_EQ(results[0].result, "B");
}

TEST_F(DataServiceTest, ConditionWithoutMatchYieldsEmptyList) {
  DataService user("User");
  EXPECT_TRUE(user.ReadDataByCondition(&SongResult::songId, 12345).empty());
  EXPECT_TRUE(user.ReadDataByCondition(&MySong::songName, std::string("' OR '1'='1")).empty());
}

TEST_F(DataServiceTest, UpdateWritesNonKeyColumnsOfTheStoredRowOnly) {
  DataService user("User");
  UserSong seven = user.GetUserSongs().at(7);
  seven.locked = false;
  seven.videoTimes = 3;
  user.UpdateSingleData(seven);
  // No row has this key. The update must neither raise nor insert the row, which the count and the
  // size below confirm.
  UserSong absent{999, true, true, 5};
  user.UpdateSingleData(absent);

  const auto songs = user.GetUserSongs();
  EXPECT_FALSE(songs.at(7).locked);
  EXPECT_EQ(songs.at(7).videoTimes, 3);
  // Song 8 starts out locked like song 7, so it shows that the update was limited to the row with
  // the matching key.
  EXPECT_TRUE(songs.at(8).locked);
  EXPECT_EQ(songs.count(999), 0u);
  EXPECT_EQ(songs.size(), 10u);
}

TEST_F(DataServiceTest, DeleteAllThenInsertKeepsExactlyTheInsertedRows) {
  DataService user("User");
  user.InsertSingleData(MySong{1, "old", "/old.mp3", "1_p"});
  user.DeleteAllData<MySong>();
  // Uses two new ids and leaves out the old one, so a surviving row 1 would make the size three.
  user.InsertSingleData(MySong{5, "five", "/5.ogg", "5_p"});
  user.InsertSingleData(MySong{2, "two", "/2.ogg", "2_p"});
  const auto songs = user.GetMySongs();
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs.at(5).songName, "five");
  EXPECT_EQ(songs.at(2).songLoadPath, "/2.ogg");
}

TEST_F(DataServiceTest, DeleteSingleRemovesOnlyTheRowWithThatKey) {
  DataService user("User");
  // Only the id selects the row. The other fields just fill the record.
  user.DeleteSingleData(UserSong{3, false, false, 0});
  const auto songs = user.GetUserSongs();
  EXPECT_EQ(songs.count(3), 0u);
  EXPECT_EQ(songs.size(), 9u);
}

TEST_F(DataServiceTest, InsertingAnExistingKeyRaises) {
  DataService user("User");
  // Song 1 is already in the packaged table, so the key constraint rejects the insert and the
  // failure reaches the caller as the service's own error type.
  EXPECT_THROW(user.InsertSingleData(UserSong{1, false, false, 0}), DataServiceError);
}

TEST_F(DataServiceTest, ReadOnlyConnectionRefusesWrites) {
  DataService base("Base", DataService::Access::ReadOnly);
  // Shows first that the connection works for reading, so the exception below is about the write
  // and not about a failed opening.
  EXPECT_FALSE(base.GetSongs().empty());
  EXPECT_THROW(base.DeleteAllData<Song>(), DataServiceError);
}

// ---- opening, first copy and faults --------------------------------------

TEST_F(DataServiceTest, FirstOpeningCopiesThePackagedFileAndSecondCopiesNothing) {
  engine::LogCapture log;
  { DataService base("Base"); }
  // Compares the whole log, so the order of the two messages counts and an additional message
  // would fail.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Database not in Persistent path", "Database written"}));
  // Opening must not alter the copy by a single byte. The service was closed at the end of its
  // block, so the file is complete when it is read.
  EXPECT_EQ(datatest::ReadAll(Persistent("Base")), datatest::ReadAll(Packaged("Base")));
  log.Clear();
  { DataService base("Base"); }
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DataServiceTest, UnreadablePackagedFileRaisesAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool remove;
    std::string bytes;
  };
  const Case cases[] = {
      {"missing", true, ""},
      {"empty", false, ""},
      {"not a database", false, std::string(4096, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case without a persistent copy. With one left in place, the service would have
    // no reason to touch the packaged file.
    fs::remove_all(folders_.persistentDataPath);
    fs::create_directories(folders_.persistentDataPath);
    if (c.remove) {
      fs::remove(Packaged("User"));
    } else {
      datatest::WriteAll(Packaged("User"), c.bytes);
    }
    engine::LogCapture log;
    EXPECT_THROW(DataService("User"), DataServiceError);
    bool loggedError = false;
    // One entry at error level is enough; other messages may stand beside it.
    for (const auto& entry : log.Entries()) loggedError |= entry.level == engine::LogLevel::Error;
    EXPECT_TRUE(loggedError);
    EXPECT_FALSE(log.Contains("Database written"));
    // A partial or temporary file left here could be taken for a real database at the next
    // opening.
    EXPECT_TRUE(fs::is_empty(folders_.persistentDataPath)) << "no file, no temporary";
  }
}

TEST_F(DataServiceTest, DamagedPlayerDatabaseIsMovedAsideAndReplaced) {
  // Taken before the cases are built, as two of them are cut from these bytes.
  const std::string packaged = datatest::ReadAll(Packaged("User"));
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cases fail at different depths. Garbage lacks the SQLite header, an empty file counts as a
  // valid database without tables for SQLite, and the last two keep the genuine 100-byte header
  // but lose content behind it. Looking at the header alone would miss those.
  const Case cases[] = {
      {"garbage", std::string("this is not a database at all\n") + std::string(2000, '\x7f')},
      {"truncated to nothing", ""},
      {"truncated", packaged.substr(0, packaged.size() / 2)},
      {"header only", packaged.substr(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also removes the copy set aside by the previous case, so the number in the name starts at 1
    // again.
    fs::remove_all(folders_.persistentDataPath);
    datatest::WriteAll(Persistent("User"), c.bytes);
    engine::LogCapture log;
    // Declared outside the guarded block so that the rows can be checked after the service has
    // closed.
    std::map<int32_t, UserSong> songs;
    ASSERT_NO_THROW({
      DataService user("User");
      songs = user.GetUserSongs();
    });
    EXPECT_EQ(songs.size(), 10u);
    EXPECT_TRUE(log.Contains("damaged"));
    const fs::path kept = Persistent("User.damaged-1");
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(datatest::ReadAll(kept), c.bytes) << "the damaged file is kept as it was";
  }
}

TEST_F(DataServiceTest, SecondDamageKeepsTheFirstDamagedCopy) {
  for (int round = 1; round <= 2; ++round) {
    // Overwrites the good copy that the previous round put in place. That round's service was
    // closed at the end of the loop body, so nothing holds the file open.
    datatest::WriteAll(Persistent("User"), "broken " + std::to_string(round) + std::string(1000, '#'));
    DataService user("User");
  }
  // The first eight characters include the round number, which tells the two damaged files apart.
  // Reusing the first name would have lost "broken 1".
  EXPECT_EQ(datatest::ReadAll(Persistent("User.damaged-1")).substr(0, 8), "broken 1");
  EXPECT_EQ(datatest::ReadAll(Persistent("User.damaged-2")).substr(0, 8), "broken 2");
}

TEST_F(DataServiceTest, HealthyDatabaseWithPlayerDataIsLeftAlone) {
  {
    DataService user("User");
    user.InsertSingleData(MySong{1, "mine", "/m.ogg", "1_p"});
  }
  engine::LogCapture log;
  DataService user("User");
  EXPECT_EQ(user.GetMySongs().size(), 1u);
  // An empty log means that the second opening neither copied nor replaced anything, so the
  // player's inserted song is still there.
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(fs::exists(Persistent("User.damaged-1")));
}

TEST_F(DataServiceTest, ExistsAndDelateDataBaseWorkOnThePersistentFolder) {
  EXPECT_FALSE(DataService::Exists("Base"));
  { DataService base("Base"); }
  EXPECT_TRUE(DataService::Exists("Base"));
  // SQLite looks for a rollback journal under this name beside the database and may replay it into
  // whatever file it finds there. Deleting the database has to take the journal along.
  datatest::WriteAll(Persistent("Base-journal"), "stale");
  DataService::DelateDataBase("Base");
  EXPECT_FALSE(DataService::Exists("Base"));
  EXPECT_FALSE(fs::exists(Persistent("Base-journal"))) << "a stale journal must not meet the next copy";
  // By now the database is gone, so this second call covers deleting something that does not
  // exist.
  EXPECT_NO_THROW(DataService::DelateDataBase("Base"));
}

}  // namespace
