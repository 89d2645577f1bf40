// The packaged databases as built: their tables match the row records
// column for column, and their rows make a playable game.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/DataService.h"
#include "data/SongResult.h"

namespace {

using datatest::DataFoldersTest;

// Collects names in the order ForEachColumn visits them. A vector rather than a set keeps that
// order, because the table comparison checks positions as well as names.
template <class Row>
std::vector<std::string> MappedColumns() {
  std::vector<std::string> names;
  tablemap::ForEachColumn<Row>([&](const auto& column) { names.emplace_back(column.name); });
  return names;
}

// The same walk as MappedColumns, narrowed to columns flagged as keys. A row type with no key
// column gives an empty list, and the key check then has nothing to look for.
template <class Row>
std::vector<std::string> MappedKeys() {
  std::vector<std::string> names;
  tablemap::ForEachColumn<Row>([&](const auto& column) {
    if (column.key) names.emplace_back(column.name);
  });
  return names;
}

// Both lists follow the table's column order, and every name in keys is also in columns.
struct TableShape {
  std::vector<std::string> columns;
  std::vector<std::string> keys;
};

TableShape StoredShape(SQLite::Database& db, const std::string& table) {
  TableShape shape;
  SQLite::Statement info(db, "SELECT name, pk FROM pragma_table_info(?) ORDER BY cid");
  info.bind(1, table);
  while (info.executeStep()) {
    shape.columns.push_back(info.getColumn(0).getString());
    // SQLite reports pk as 0 for a column outside the primary key and otherwise as its place in
    // the key, counted from 1. Testing for more than 0 therefore also catches the second and later
    // columns of a compound key.
    if (info.getColumn(1).getInt() > 0) shape.keys.push_back(info.getColumn(0).getString());
  }
  return shape;
}

template <class Row>
void ExpectTableMatchesRow(SQLite::Database& db) {
  SCOPED_TRACE(Row::kTableName);
  const TableShape shape = StoredShape(db, Row::kTableName);
  // Comparing whole vectors makes a missing, extra or swapped column fail, even when all the names
  // are otherwise right.
  EXPECT_EQ(shape.columns, MappedColumns<Row>());
  // Read-only tables may carry a key in the file that the mapping does not
  // use, but every mapped key must be the table's key.
  for (const std::string& key : MappedKeys<Row>()) {
    EXPECT_NE(std::find(shape.keys.begin(), shape.keys.end(), key), shape.keys.end()) << key;
  }
}

// Opens the built databases directly, without the fixture's copies, so both are opened read-only
// and the test cannot alter the package that other tests copy from.
TEST(PackagedDatabases, TablesMatchTheRowRecordsColumnForColumn) {
  SQLite::Database base((datatest::BuiltPackage() / "Base").string(), SQLite::OPEN_READONLY);
  ExpectTableMatchesRow<Song>(base);
  ExpectTableMatchesRow<Shop>(base);
  ExpectTableMatchesRow<DanceSkin>(base);
  ExpectTableMatchesRow<GuideData>(base);
  ExpectTableMatchesRow<GuideSpectralFluxInfo>(base);
  ExpectTableMatchesRow<CopyFile>(base);
  SQLite::Database user((datatest::BuiltPackage() / "User").string(), SQLite::OPEN_READONLY);
  ExpectTableMatchesRow<UserSong>(user);
  ExpectTableMatchesRow<MySong>(user);
  ExpectTableMatchesRow<MySongInfo>(user);
  ExpectTableMatchesRow<SongResult>(user);
  ExpectTableMatchesRow<MySongResult>(user);
}

// Adds the shared song list to the copied databases. A file that is missing or malformed, or has
// no "songs" entry, makes parse or at throw, so a test fails instead of looping over an empty
// list.
class CatalogueContent : public DataFoldersTest {
protected:
  void SetUp() override {
    DataFoldersTest::SetUp();
    std::ifstream in(std::string(KUVO_CONTENT_DIR) + "/songs.json");
    songList_ = nlohmann::json::parse(in).at("songs");
  }
  nlohmann::json songList_;
};

TEST_F(CatalogueContent, SongsAgreeWithTheSharedSongList) {
  DataService base("Base", DataService::Access::ReadOnly);
  const auto songs = base.GetSongs();
  ASSERT_EQ(songs.size(), 10u);
  ASSERT_EQ(songList_.size(), 10u);
  bool raised = false;
  bool lowered = false;
  for (const auto& entry : songList_) {
    const int id = entry.at("id").get<int>();
    SCOPED_TRACE(id);
    ASSERT_EQ(songs.count(id), 1u);
    const Song& song = songs.at(id);
    const std::string name = entry.at("name").get<std::string>();
    EXPECT_EQ(song.songName, entry.at("displayName").get<std::string>());
    EXPECT_EQ(song.songArtist, entry.at("artist").get<std::string>());
    EXPECT_EQ(song.songLoadPath, "Music/" + name);
    EXPECT_EQ(song.processFilePath, name + ".json");
    EXPECT_FALSE(song.cameraPath.empty());
    EXPECT_EQ(song.testSong, entry.at("preview").get<std::string>());
    EXPECT_EQ(song.difficulty, entry.at("difficulty").get<int>());
    EXPECT_GE(song.difficulty, 1);
    EXPECT_LE(song.difficulty, 5);
    EXPECT_EQ(song.bpmCorrection, entry.at("bpmCorrection").get<int>());
    // The two flags gather over the whole list: a correction of 0 sets neither, so at least one
    // positive and one negative value are needed.
    raised |= song.bpmCorrection > 0;
    lowered |= song.bpmCorrection < 0;
  }
  EXPECT_TRUE(raised && lowered) << "some songs correct their beat rate both ways";
  // Together with the size of ten checked above, this pins the ids to exactly 1 to 10, with no gap
  // and no stray id.
  for (int id = 1; id <= 10; ++id) EXPECT_EQ(songs.count(id), 1u) << id;
}

TEST_F(CatalogueContent, SongsSevenToNineAreLockedAndSoldForVideos) {
  DataService user("User", DataService::Access::ReadOnly);
  const auto unlock = user.GetUserSongs();
  for (int id = 1; id <= 10; ++id) {
    ASSERT_EQ(unlock.count(id), 1u) << id;
    EXPECT_EQ(unlock.at(id).locked, id >= 7 && id <= 9) << id;
    EXPECT_EQ(unlock.at(id).videoTimes, 0) << id;
  }
  DataService base("Base", DataService::Access::ReadOnly);
  const auto songs = base.GetSongs();
  std::map<int, Shop> songItems;
  int roleItems = 0;
  for (const auto& [id, item] : base.GetShops()) {
    if (item.itemType == ShopType::Role) ++roleItems;
    if (item.itemType != ShopType::Song) continue;
    // Keyed by the id of the song sold, so the size check below counts distinct songs and the
    // lookups can go by song id.
    songItems[item.itemRelation] = item;
  }
  EXPECT_EQ(roleItems, 1);
  ASSERT_EQ(songItems.size(), 3u);
  int expectedVideos = 3;  // the first song sold is the dearest
  for (int songId : {7, 8, 9}) {
    SCOPED_TRACE(songId);
    ASSERT_EQ(songItems.count(songId), 1u);
    const Shop& item = songItems.at(songId);
    EXPECT_EQ(item.priceType, PriceType::Vedio);
    // The expected price falls by one per song: 3 for song 7, 2 for song 8, 1 for song 9. The
    // decrement is sound inside the macro because EXPECT_EQ evaluates each argument once.
    EXPECT_EQ(item.videoTimes, expectedVideos--);
    EXPECT_FALSE(item.eventName.empty());
    EXPECT_EQ(item.itemName, songs.at(songId).songName);
  }
}

TEST_F(CatalogueContent, TheDancerSkinHasFourStateModels) {
  DataService base("Base", DataService::Access::ReadOnly);
  const auto skins = base.GetDanceSkin();
  ASSERT_EQ(skins.count(1), 1u) << "Global.g_DanceSkinId starts at 1";
  const DanceSkin& skin = skins.at(1);
  EXPECT_EQ(skin.stateCount, 4);
  EXPECT_EQ(skin.stateInit, 0);
  // A set drops repeats, so a size of four means that no two states share a model path.
  const std::set<std::string> paths{skin.statePatha, skin.statePathb, skin.statePathc, skin.statePathd};
  EXPECT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths.count(""), 0u);
}

TEST_F(CatalogueContent, TheTutorialScriptTeachesEveryGestureAndEnds) {
  DataService base("Base", DataService::Access::ReadOnly);
  const auto script = base.ReadFullTable<GuideData>();
  ASSERT_FALSE(script.empty());
  std::set<GuideType> kinds;
  for (size_t i = 0; i < script.size(); ++i) {
    if (i > 0) {
      // Equal times pass, so several rows may start together; only a step back in time fails.
      EXPECT_LE(script[i - 1].time, script[i].time) << "row " << i;
    }
    kinds.insert(script[i].guideType);
    if (script[i].guideType == GuideType::Text) {
      EXPECT_FALSE(script[i].content.empty()) << "row " << i;
      EXPECT_FALSE(script[i].contenten.empty()) << "row " << i;
    }
  }
  for (GuideType kind : {GuideType::Text, GuideType::Click, GuideType::Rigth, GuideType::Up, GuideType::ChangeUp,
                         GuideType::ChangeDown}) {
    EXPECT_EQ(kinds.count(kind), 1u) << static_cast<int>(kind);
  }
  // The last row must be an End and the count below allows just one, so no earlier row can end the
  // tutorial before its remaining steps.
  EXPECT_EQ(script.back().guideType, GuideType::End);
  EXPECT_EQ(
      std::count_if(script.begin(), script.end(), [](const GuideData& row) { return row.guideType == GuideType::End; }),
      1);
}

TEST_F(CatalogueContent, TheTutorialBeatsShowEveryFigureAndOneRandomOne) {
  DataService base("Base", DataService::Access::ReadOnly);
  const auto beats = base.ReadFullTable<GuideSpectralFluxInfo>();
  const auto script = base.ReadFullTable<GuideData>();
  ASSERT_FALSE(beats.empty());
  std::map<int, int> figures;
  for (size_t i = 0; i < beats.size(); ++i) {
    if (i > 0) {
      // Stricter than the script's check: two beats at the same time fail too.
      EXPECT_LT(beats[i - 1].time, beats[i].time) << "beat " << i;
    }
    ++figures[beats[i].graphicType];
  }
  // Indexing the map inserts a zero for a figure that never occurs, so a missing one fails here by
  // count. After this loop and the next line, keys 0 to 8 all exist, and a size other than nine
  // can only mean a figure number outside that range.
  for (int figure = 0; figure <= 7; ++figure) EXPECT_GE(figures[figure], 1) << figure;
  EXPECT_EQ(figures[8], 1);
  EXPECT_EQ(figures.size(), 9u);
  // Takes the first Click row in script order, which is also the earliest, as the script's times
  // never decrease.
  const float firstHint = std::find_if(script.begin(), script.end(), [](const GuideData& row) {
                            return row.guideType == GuideType::Click;
                          })->time;
  EXPECT_GT(beats.front().time, firstHint) << "no figure is missed before the first hint";
  EXPECT_LT(beats.back().time, script.back().time) << "every beat plays before the end";
}

TEST_F(CatalogueContent, PreparedAnalysisFilesExistForSongsOneToSixOnly) {
  DataService base("Base", DataService::Access::ReadOnly);
  const auto songs = base.GetSongs();
  std::set<std::string> copied;
  for (const CopyFile& row : base.ReadFullTable<CopyFile>()) {
    EXPECT_EQ(row.filepath, "process");
    copied.insert(row.filename);
  }
  for (const auto& [id, song] : songs) {
    // Checks both directions: songs 1 to 6 must have their file listed, and songs 7 to 10 must
    // not.
    EXPECT_EQ(copied.count(song.processFilePath), id <= 6 ? 1u : 0u) << id;
  }
  // Catches a listed file that belongs to no song, which the loop over songs would pass by.
  // Repeated rows count once.
  EXPECT_EQ(copied.size(), 6u);
}

}  // namespace
