/*
 * Saves grades through SongResult and MySongResult and reads them back, both as the stored row and
 * as the text shown to the player. The fixture gives each test fresh folders and cleared settings,
 * so a test's records come only from its own saves. Within a test the order of saves matters,
 * because each new grade is weighed against the one already kept.
 */
#include <gtest/gtest.h>

#include <optional>

#include "DataTestSupport.h"
#include "data/SongResult.h"
#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"

namespace {

class SongResultTest : public datatest::DataFoldersWithPrefsTest {
protected:
  void TearDown() override {
    engine::Localization::Reset();  // the language a test chose stays with it
    datatest::DataFoldersWithPrefsTest::TearDown();
  }
  static constexpr int kEnglish = 10;
  static constexpr int kSimplifiedChinese = 40;
};

TEST_F(SongResultTest, OnlyAFirstOrBetterGradeIsStored) {
  struct Step {
    ResultType grade;
    ResultType storedLevel;
    const char* storedText;
  };
  // All steps save to the same song, so each row starts from the grade the previous one left: E
  // arrives when A is stored and changes nothing, then S replaces that A.
  const Step steps[] = {
      {ResultType::C, ResultType::C, "C"},  // first finish is inserted
      {ResultType::A, ResultType::A, "A"},  // better replaces
      {ResultType::A, ResultType::A, "A"},  // equal keeps
      {ResultType::E, ResultType::A, "A"},  // worse keeps
      {ResultType::S, ResultType::S, "S"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(ResultTypeName(step.grade));
    SongResult::SaveTheBestResult(3, step.grade);
    std::optional<SongResult> stored = SongResult::GetPlayResultWithSongName(3);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->songId, 3);
    EXPECT_EQ(stored->resultLevel, step.storedLevel);
    EXPECT_EQ(stored->result, step.storedText);
  }
}

// A dash in either language: "Best None" read as a grade called None.
TEST_F(SongResultTest, ASongNeverFinishedShowsADashInTheInterfaceLanguage) {
  EXPECT_FALSE(SongResult::GetPlayResultWithSongName(5).has_value());
  engine::Localization::SetCurrentLanguage(kEnglish);
  EXPECT_EQ(SongResult::GetResultWithSongName(5), "—");
  EXPECT_EQ(MySongResult::GetResultWithSongName(5), "—");
  engine::Localization::SetCurrentLanguage(kSimplifiedChinese);
  EXPECT_EQ(SongResult::GetResultWithSongName(5), "—");
  SongResult::SaveTheBestResult(5, ResultType::B);
  EXPECT_EQ(SongResult::GetResultWithSongName(5), "B");
}

TEST_F(SongResultTest, BuiltInAndImportedRecordsNeverMix) {
  SongResult::SaveTheBestResult(3, ResultType::D);
  MySongResult::SaveTheBestResult(3, ResultType::S);
  // C beats the built-in D but not the imported S. If the two kinds shared a record under id 3,
  // this save would be refused and the built-in song would read S.
  SongResult::SaveTheBestResult(3, ResultType::C);
  EXPECT_EQ(SongResult::GetResultWithSongName(3), "C");
  EXPECT_EQ(MySongResult::GetResultWithSongName(3), "S");
  EXPECT_FALSE(MySongResult::GetPlayResultWithSongName(4).has_value());
}

}  // namespace
