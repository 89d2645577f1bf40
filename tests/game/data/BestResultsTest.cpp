// Best results per song, mode, difficulty and rule set, and the schema step
// that brings an older player's database up to them in place.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "DataTestSupport.h"
#include "data/BestResults.h"
#include "data/CatalogueLoader.h"
#include "data/SongResult.h"

namespace {

namespace fs = std::filesystem;

class BestResultsTest : public datatest::DataFoldersWithPrefsTest {
protected:
  // The player's database as a build before the per-difficulty records left
  // it: no BestResult table, user_version 0, a few records in the old tables.
  void InstallOldPlayerDatabase() {
    fs::copy_file(Packaged("User"), Persistent("User"));
    SQLite::Database db(Persistent("User").string(), SQLite::OPEN_READWRITE);
    db.exec("DROP TABLE BestResult");
    db.exec("PRAGMA user_version = 0");
    db.exec("INSERT INTO SongResult (songId, resultLevel, result) VALUES (3, 4, 'C'), (5, 1, 'S')");
    db.exec("INSERT INTO MySongResult (songId, resultLevel, result) VALUES (3, 2, 'A')");
  }
  int UserVersion() {
    SQLite::Database db(Persistent("User").string());
    return db.execAndGet("PRAGMA user_version").getInt();
  }
  int BestRows() {
    SQLite::Database db(Persistent("User").string());
    return db.execAndGet("SELECT COUNT(*) FROM BestResult").getInt();
  }
  static BestResultKey Key(GameMode mode, int song, Difficulty d = Difficulty::Normal, RuleSet r = RuleSet::Classic) {
    return BestResultKey{mode, song, d, r};
  }
};

TEST_F(BestResultsTest, AnOldPlayerDatabaseIsUpgradedInPlaceWithItsRecordsKeptAsNormalClassic) {
  InstallOldPlayerDatabase();
  ASSERT_TRUE(CatalogueLoader::LoadDatas());  // the start-up step that opens the player's database
  EXPECT_EQ(UserVersion(), BestResults::kSchemaVersion);
  auto c = BestResults::Get(Key(GameMode::Kuvo, 3));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->resultLevel, ResultType::C);
  EXPECT_EQ(c->result, "C");
  EXPECT_EQ(BestResults::Get(Key(GameMode::Kuvo, 5))->result, "S");
  EXPECT_EQ(BestResults::Get(Key(GameMode::My, 3))->result, "A");  // built-in and imported stay apart
  EXPECT_FALSE(BestResults::Get(Key(GameMode::Kuvo, 3, Difficulty::Hard)));
  EXPECT_FALSE(BestResults::Get(Key(GameMode::Kuvo, 3, Difficulty::Normal, RuleSet::Precise)));
  // The old tables are untouched, and a second start copies nothing twice.
  EXPECT_EQ(SongResult::GetResultWithSongName(3), "C");
  ASSERT_TRUE(CatalogueLoader::LoadDatas());  // the start-up step that opens the player's database
  EXPECT_EQ(BestRows(), 3);
}

TEST_F(BestResultsTest, EachDifficultyAndRuleSetKeepsItsOwnBest) {
  InstallOldPlayerDatabase();
  struct Step {
    BestResultKey key;
    ResultType grade;
    double accuracy;
    bool stored;
  };
  const Step steps[] = {
      {Key(GameMode::Kuvo, 3, Difficulty::Hard, RuleSet::Precise), ResultType::B, 81.0, true},   // first
      {Key(GameMode::Kuvo, 3, Difficulty::Hard, RuleSet::Precise), ResultType::C, 99.0, false},  // worse grade
      {Key(GameMode::Kuvo, 3, Difficulty::Hard, RuleSet::Precise), ResultType::B, 85.5, true},   // same grade, finer
      {Key(GameMode::Kuvo, 3, Difficulty::Hard, RuleSet::Precise), ResultType::B, 84.0, false},
      {Key(GameMode::Kuvo, 3), ResultType::D, 50.0, false},  // the old record, C, is better
      {Key(GameMode::Kuvo, 3, Difficulty::Easy), ResultType::S, 100.0, true},
      {Key(GameMode::Guide, 3), ResultType::S, 100.0, false},  // the tutorial keeps nothing
  };
  for (const Step& s : steps)
    EXPECT_EQ(BestResults::Save(s.key, s.grade, s.accuracy), s.stored)
        << ResultTypeName(s.grade) << " " << s.accuracy << " at " << DifficultyName(s.key.difficulty) << "/"
        << RuleSetName(s.key.rules);
  const auto hard = BestResults::Get(Key(GameMode::Kuvo, 3, Difficulty::Hard, RuleSet::Precise));
  ASSERT_TRUE(hard);
  EXPECT_EQ(hard->result, "B");
  EXPECT_DOUBLE_EQ(hard->accuracy, 85.5);
  EXPECT_EQ(BestResults::Get(Key(GameMode::Kuvo, 3))->result, "C");
  EXPECT_EQ(BestResults::Get(Key(GameMode::Kuvo, 3, Difficulty::Easy))->result, "S");
  EXPECT_EQ(UserVersion(), BestResults::kSchemaVersion);  // upgraded on first use, even before a start-up
}

}  // namespace
