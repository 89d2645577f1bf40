/*
 * Checks the process-wide state kept in Global: its starting values, its row maps and the numbers
 * behind its enumerations. The fixture resets that state before and after a test, so a case can
 * write into the shared maps without depending on the order of the tests. The cases on constants,
 * enumeration values and grade names store nothing.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "data/DataRows.h"
#include "state/Global.h"

namespace {

class GlobalTest : public ::testing::Test {
protected:
  // Global outlives a single test, so state left by earlier code in the same process would
  // otherwise reach the checks of default values.
  void SetUp() override { Global::ResetForTests(); }
  void TearDown() override { Global::ResetForTests(); }
};

TEST_F(GlobalTest, AFreshProcessPlaysTheFirstBuiltInSong) {
  EXPECT_EQ(Global::gameMode, GameMode::Kuvo);
  EXPECT_EQ(Global::g_SongId, 1);
  EXPECT_EQ(Global::mainMenu, Menu::Kuvo);
  EXPECT_EQ(Global::g_DanceSkinId, 1);
  EXPECT_EQ(Global::g_XMoveVelocity, 6.0f);
  EXPECT_EQ(Global::dataName, "Base");
  EXPECT_EQ(Global::dataNameUser, "User");
  EXPECT_FALSE(Global::isGamePlaying);
  EXPECT_FALSE(Global::isGameBack);
  EXPECT_EQ(Global::g_gameTimes, 0);
  EXPECT_EQ(Global::g_KuvoSongIndex, 0);
  EXPECT_FALSE(Global::gameAudioClip);
  EXPECT_FALSE(Global::resultParameter.has_value());
}

TEST_F(GlobalTest, EveryCatalogueMapExistsAndIsEmptyBeforeStartUp) {
  EXPECT_TRUE(Global::g_DictSongs.empty());
  EXPECT_TRUE(Global::g_DictMySongs.empty());
  EXPECT_TRUE(Global::g_DictShops.empty());
  EXPECT_TRUE(Global::g_DictSongsUser.empty());
  EXPECT_TRUE(Global::g_DictDanceSkin.empty());
}

// The maps are defined beside the rows, out of Global's own file: the reset
// must still reach every one of them.
TEST_F(GlobalTest, TheResetEmptiesEveryRowMap) {
  // One row goes into each map first, so the emptiness checks below cannot pass merely because
  // nothing was stored.
  Global::g_DictSongs[1] = Song{};
  Global::g_DictMySongs[1] = MySong{};
  Global::g_DictMySongInfos[1] = MySongInfo{};
  Global::g_DictShops[1] = Shop{};
  Global::g_DictSongsUser[1] = UserSong{};
  Global::g_DictDanceSkin[1] = DanceSkin{};
  Global::ResetForTests();
  EXPECT_TRUE(Global::g_DictSongs.empty());
  EXPECT_TRUE(Global::g_DictMySongs.empty());
  EXPECT_TRUE(Global::g_DictMySongInfos.empty());
  EXPECT_TRUE(Global::g_DictShops.empty());
  EXPECT_TRUE(Global::g_DictSongsUser.empty());
  EXPECT_TRUE(Global::g_DictDanceSkin.empty());
}

TEST_F(GlobalTest, StaminaIntervalIsTheExactDoubleOfThreeMinutes) {
  // The value check alone would also pass for a float or an int, since both hold 180000 (3 * 60 *
  // 1000) exactly.
  static_assert(std::is_same_v<decltype(Global::g_PhysicalInterval), double>);
  EXPECT_EQ(Global::g_PhysicalInterval, 180000.0);
}

TEST_F(GlobalTest, EnumerationValuesAreTheStoredNumbers) {
  EXPECT_EQ(static_cast<int>(GameMode::Guide), 0);
  EXPECT_EQ(static_cast<int>(GameMode::My), 2);
  EXPECT_EQ(static_cast<int>(Menu::Main), 0);
  EXPECT_EQ(static_cast<int>(Menu::Back), 4);
  EXPECT_EQ(static_cast<int>(ResultType::S), 1);
  EXPECT_EQ(static_cast<int>(ResultType::E), 6);
  EXPECT_LT(ResultType::S, ResultType::A) << "a better grade is a smaller number";
}

TEST_F(GlobalTest, GradeNamesAreTheMemberNamesAndOtherValuesTheirDigits) {
  // 0 and 9 lie on either side of the named range 1 to 6 and come back as plain digits.
  const std::pair<int, const char*> cases[] = {{1, "S"}, {2, "A"}, {3, "B"}, {4, "C"},
                                               {5, "D"}, {6, "E"}, {0, "0"}, {9, "9"}};
  for (const auto& [value, name] : cases) {
    EXPECT_EQ(ResultTypeName(static_cast<ResultType>(value)), name) << value;
  }
}

TEST_F(GlobalTest, ARowChangedThroughTheMapIsSeenByEveryReader) {
  Global::g_DictSongsUser[7] = UserSong{7, true, true, 0};
  // A reference, not a copy: the write must land in the map's own row, which the last line looks
  // up afresh.
  UserSong& shopView = Global::g_DictSongsUser.at(7);
  shopView.locked = false;
  EXPECT_FALSE(Global::g_DictSongsUser.at(7).locked);
}

}  // namespace
