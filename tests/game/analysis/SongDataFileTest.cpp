// The analysis file format: number texts, the list text, the tolerant reader
// and the atomic writer.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>

#include "AnalysisTestSupport.h"
#include "analysis/SongDataManager.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Fixes the text form of an analysis list and what reading and writing it must guarantee. The
// number tests set how a float is spelled, the text tests the exact bytes around the numbers, the
// reader tests which texts are accepted, and the file tests join both ends on disk. Many checks go
// in a circle: a list is formatted or written, read back and compared with the original. The
// in-memory formatter is also the reference for the file writer, so the two must change together.
struct NumberCase {
  float value;
  const char* text;
};

TEST(SongDataNumber, IsWrittenInTheRoundTripGeneralFormat) {
  // Seven significant digits are enough when they read back to the same float; otherwise nine are
  // written. 12345680 survives as 1.234568E+07, but seven digits would turn 12345678 into
  // 12345680, so it gets more digits and the plain form. Plain numbers without a fraction end in
  // .0, exponential ones do not, as 1E+10 shows.
  const NumberCase cases[] = {
      {0.0f, "0.0"},
      {1.0f, "1.0"},
      {0.5f, "0.5"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {1e-5f, "1E-05"},
      {1.5e-5f, "1.5E-05"},
      {0.0001f, "0.0001"},
      {(1.0f / 44100.0f) * 1.0f * 1024.0f, "0.0232199542"},
      {(1.0f / 44100.0f) * 3.0f * 1024.0f, "0.06965986"},
      {1234567.0f, "1234567.0"},
      {12345680.0f, "1.234568E+07"},
      {12345678.0f, "12345678.0"},  // 7 digits would not read back
      // 7 digits read back here although a shorter text would too.
      {9000000512.0f, "9.000001E+09"},
      {1e10f, "1E+10"},
      {std::numeric_limits<float>::max(), "3.40282347E+38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
      {-0.0f, "-0.0"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(SongDataManager::FormatSongDataNumber(c.value), c.text) << "value " << c.value;
  }
}

TEST(SongDataNumber, EveryFiniteFloatReadsBackToTheSameBits) {
  std::mt19937 rng(20240607);
  std::vector<SpectralFluxInfo> list;
  for (int i = 0; i < 20000; ++i) {
    float v;
    // Raw random bits spread over the whole exponent range, denormals included. NaN and infinity,
    // about one pattern in 256, are drawn again because the formatter refuses them.
    do {
      // The cast to 32 bits is needed because the generator's result type may be wider, and
      // bit_cast demands equal sizes.
      v = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    } while (!std::isfinite(v));
    SpectralFluxInfo s;
    s.time = v;
    s.spectralFlux = std::ldexp(static_cast<float>(rng() % 1000000) / 1000000.0f, static_cast<int>(rng() % 40) - 20);
    s.threshold = static_cast<float>(i) * 0.0232199542f;
    s.prunedSpectralFlux = static_cast<float>(rng() % 100) / 7.0f;
    s.isPeak = (i % 3) == 0;
    list.push_back(s);
  }
  std::string text;
  ASSERT_TRUE(SongDataManager::FormatSongData(list, text));
  auto back = SongDataManager::ParseSongData(text);
  ASSERT_TRUE(back.has_value());
  ExpectSameSamples(list, *back);
}

TEST(SongDataText, IsCompactJsonWithTheKeysInOrder) {
  // The first sample keeps its defaults, which fixes how zero and false are spelled. The second
  // gives each number field a different value, so swapped keys would show.
  std::vector<SpectralFluxInfo> list(2);
  list[1].time = 0.0232199542f;
  list[1].spectralFlux = 12.5f;
  list[1].threshold = 3.0f;
  list[1].prunedSpectralFlux = 9.5f;
  list[1].isPeak = true;
  std::string text;
  ASSERT_TRUE(SongDataManager::FormatSongData(list, text));
  EXPECT_EQ(text,
            "[{\"time\":0.0,\"spectralFlux\":0.0,\"threshold\":0.0,\"prunedSpectralFlux\":0.0,\"isPeak\":false},"
            "{\"time\":0.0232199542,\"spectralFlux\":12.5,\"threshold\":3.0,\"prunedSpectralFlux\":9.5,"
            "\"isPeak\":true}]");
}

TEST(SongDataText, OfAnEmptyListIsTwoBrackets) {
  std::string text;
  ASSERT_TRUE(SongDataManager::FormatSongData({}, text));
  EXPECT_EQ(text, "[]");
}

TEST(SongDataText, RefusesValuesJsonCannotHold) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    std::vector<SpectralFluxInfo> list(3);
    list[2].threshold = bad;
    std::string text, error;
    EXPECT_FALSE(SongDataManager::FormatSongData(list, text, &error));
    // Samples are counted from 0, so the third one is named as sample 2.
    EXPECT_NE(error.find("sample 2"), std::string::npos) << error;
  }
}

TEST(SongDataReader, AcceptsAnyLayoutOfTheSampleObjects) {
  // Keys may come in any order with blanks between them, and unknown ones are skipped with all
  // they contain. A whole number serves as a float, a null threshold reads as 0, and missing keys
  // leave 0 or false.
  const char* text =
      " [ {\"isPeak\" : true, \"time\": 1.5 , \"extra\": {\"a\": [1, {\"b\": null}]}},\n"
      "\t{\"spectralFlux\": 2, \"prunedSpectralFlux\": 1e-3, \"threshold\": null, \"note\": \"x\"} ] ";
  auto list = SongDataManager::ParseSongData(text);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].time, 1.5f);
  EXPECT_TRUE((*list)[0].isPeak);
  EXPECT_EQ((*list)[0].spectralFlux, 0.0f);
  EXPECT_EQ((*list)[1].spectralFlux, 2.0f);
  EXPECT_EQ((*list)[1].prunedSpectralFlux, 1e-3f);
  EXPECT_EQ((*list)[1].threshold, 0.0f);
  EXPECT_FALSE((*list)[1].isPeak);
}

// Text in the writer's own form is read by a quick path; a blank in front
// sends any text down the general one. Both must give the same list (or the
// same refusal) for the writer's form and for every text close to it.
TEST(SongDataReader, TheQuickPathForTheWritersFormReadsWhatTheGeneralReaderReads) {
  std::vector<SpectralFluxInfo> list;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-3.0f, 1000.0f);
  for (int i = 0; i < 300; ++i)
    list.push_back({static_cast<float>(i) * 0.0232199542f, u(rng), std::ldexp(u(rng), -30), 0.0f, i % 7 == 0});
  // These are values at the edges of float: the sign of zero must survive, and the smallest and
  // largest magnitudes must not be taken for underflow or overflow.
  list[5].spectralFlux = -0.0f;
  list[6].threshold = std::numeric_limits<float>::denorm_min();
  list[7].threshold = std::numeric_limits<float>::max();
  std::string written;
  ASSERT_TRUE(SongDataManager::FormatSongData(list, written));
  const std::string sample =
      R"({"time":0.5,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":false})";
  // Valid neighbours of the writer's form stand beside broken ones, such as a trailing comma,
  // 01.5, or 1. without further digits. The test does not say which are refused. It asks that both
  // paths decide alike, so the quick path may be neither laxer nor stricter than the general one.
  const std::vector<std::string> texts = {
      written,
      "[]",
      "[" + sample + "]",
      "[" + sample + "," + sample + "]",
      "[" + sample + "] x",
      "[" + sample + ",]",
      R"([{"time":1,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":false}])",
      R"([{"time":01.5,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":false}])",
      R"([{"time":1.,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":false}])",
      R"([{"time":1e999,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":false}])",
      R"([{"time":1e-999,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":false}])",
      R"([{"time":-0.0,"spectralFlux":1.5E+2,"threshold":2e-3,"prunedSpectralFlux":0.0,"isPeak":true}])",
      R"([{"time":0.5,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":1}])",
      R"([{"time":0.5,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0}])",
      R"([{"time":0.5,"spectralFlux":1.0,"threshold":2.0,"prunedSpectralFlux":0.0,"isPeak":false,"x":1}])",
      written.substr(0, written.size() / 2),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 120));
    std::string quickWhy, generalWhy;
    const auto quick = SongDataManager::ParseSongData(text, &quickWhy);
    const auto general = SongDataManager::ParseSongData(" " + text, &generalWhy);
    ASSERT_EQ(quick.has_value(), general.has_value()) << quickWhy << " / " << generalWhy;
    if (quick) {
      ExpectSameSamples(*general, *quick);
    } else {
      // The two messages are not compared, so the paths may word their reasons differently.
      EXPECT_FALSE(quickWhy.empty());
    }
  }
  // Agreement would also hold if both paths misread a number in the same way, so the result is
  // compared with the original list too.
  const auto back = SongDataManager::ParseSongData(written);
  ASSERT_TRUE(back);
  ExpectSameSamples(list, *back);
}

TEST(SongDataReader, ReadsNullAndAnEmptyArrayAsNoSamples) {
  // Having no samples is a valid answer and differs from a refusal: the optional holds a value,
  // and the list in it is empty.
  for (const char* text : {"null", "[]", " [ ] "}) {
    auto list = SongDataManager::ParseSongData(text);
    ASSERT_TRUE(list.has_value()) << text;
    EXPECT_TRUE(list->empty()) << text;
  }
}

TEST(SongDataReader, RejectsTextThatIsNotAListOfSamples) {
  // Types are not converted: a quoted number, 1 for isPeak and true for time are refused. 1e60 is
  // valid JSON but lies beyond float's largest value, about 3.4e38, and "[] []" goes on after the
  // list has ended.
  const char* damaged[] = {
      "",
      "[{\"time\":0.0,\"spectralFlux\":0.0,\"thr",  // cut off mid-write
      "\x89PNG\r\n",
      "{\"time\":1.0}",
      "[1, 2]",
      "[\"a\"]",
      "[[{\"time\":1.0}]]",
      "[{\"time\":\"1.0\"}]",
      "[{\"isPeak\":1}]",
      "[{\"time\":true}]",
      "[{\"time\":1e60}]",
      "[] []",
      "42",
  };
  for (const char* text : damaged) {
    std::string error;
    EXPECT_FALSE(SongDataManager::ParseSongData(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

class SongDataFileTest : public ::testing::Test {
protected:
  // The framework builds a new fixture for each test, so each one has its own folder. The counts
  // of directory entries below rely on that.
  TempFolder folder_;
};

TEST_F(SongDataFileTest, WritingCreatesMissingFoldersAndReadsBack) {
  std::vector<SpectralFluxInfo> list(3);
  list[1].time = 0.5f;
  list[1].isPeak = true;
  const std::string path = (folder_.path() / "deep" / "er" / "12_p").string();
  ASSERT_TRUE(SongDataManager::WriteSongDateFile(list, path));
  auto back = SongDataManager::ReadSongDataFile(path);
  ASSERT_TRUE(back.has_value());
  ExpectSameSamples(list, *back);
}

TEST_F(SongDataFileTest, WritingReplacesTheWholeOldFile) {
  const std::string path = (folder_.path() / "song").string();
  // The old file is far longer than the new one. A write over it in place would leave a tail,
  // which the byte comparison would catch.
  ASSERT_TRUE(SongDataManager::WriteSongDateFile(std::vector<SpectralFluxInfo>(50), path));
  std::vector<SpectralFluxInfo> shorter(1);
  shorter[0].time = 2.0f;
  shorter[0].isPeak = true;
  ASSERT_TRUE(SongDataManager::WriteSongDateFile(shorter, path));
  EXPECT_EQ(*engine::ReadFileBytes(path),
            "[{\"time\":2.0,\"spectralFlux\":0.0,\"threshold\":0.0,\"prunedSpectralFlux\":0.0,\"isPeak\":true}]");
}

TEST_F(SongDataFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const std::string path = (folder_.path() / "song").string();
  ASSERT_TRUE(SongDataManager::WriteSongDateFile(std::vector<SpectralFluxInfo>(2), path));
  const std::string before = *engine::ReadFileBytes(path);
  std::vector<SpectralFluxInfo> bad(2);
  bad[1].spectralFlux = std::numeric_limits<float>::quiet_NaN();
  std::string error;
  EXPECT_FALSE(SongDataManager::WriteSongDateFile(bad, path, &error));
  EXPECT_EQ(*engine::ReadFileBytes(path), before);
  // One entry means the song file itself, with nothing left beside it from the failed attempt.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

// A long song's file is written in pieces; it is still the one text, and a
// value found bad near its end still leaves the old file whole.
TEST_F(SongDataFileTest, ALongListIsWrittenInPiecesAsOneText) {
  std::vector<SpectralFluxInfo> list(30000);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].time = static_cast<float>(i) * 0.0232f;
    list[i].spectralFlux = static_cast<float>(i % 97) * 1.37f;
    list[i].threshold = static_cast<float>(i % 13) / 7.0f;
    list[i].isPeak = i % 31 == 0;
  }
  const std::string path = (folder_.path() / "long").string();
  ASSERT_TRUE(SongDataManager::WriteSongDateFile(list, path));
  std::string text;
  ASSERT_TRUE(SongDataManager::FormatSongData(list, text));
  // Makes sure that the text is over 2 MiB; with a short one the test could pass without reaching
  // the writing in pieces.
  ASSERT_GT(text.size(), 2u << 20);
  EXPECT_EQ(*engine::ReadFileBytes(path), text);

  // The last sample is the hardest place for a bad value, since the text before it may already
  // have been written out somewhere.
  list.back().threshold = std::numeric_limits<float>::infinity();
  std::string error;
  EXPECT_FALSE(SongDataManager::WriteSongDateFile(list, path, &error));
  EXPECT_NE(error.find("sample 29999"), std::string::npos) << error;
  EXPECT_EQ(*engine::ReadFileBytes(path), text);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1) << "no temporary file";
}

// The file is formatted in pieces side by side: lists ending on, before and
// after the pieces' edges, and one bad value in each place a piece can hold
// it, give the one text and the first bad sample's number.
TEST_F(SongDataFileTest, EveryLengthOfListIsWrittenAsItsOneTextAndTheFirstBadSampleIsNamed) {
  // The lengths lie on and next to multiples of 1024, with tiny lists at one end and a long one
  // with an incomplete last part at the other.
  const size_t lengths[] = {1, 2, 1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097, 8191, 8193, 20000};
  const std::string path = (folder_.path() / "pieces").string();
  for (size_t length : lengths) {
    std::vector<SpectralFluxInfo> list(length);
    for (size_t i = 0; i < length; ++i) {
      // The times rise steadily, so a missing, doubled or misplaced piece changes the text.
      list[i].time = static_cast<float>(i) * 0.0232199542f;
      list[i].spectralFlux = static_cast<float>((i * 7919) % 1009) * 0.731f;
      list[i].threshold = static_cast<float>(i % 17) / 3.0f;
      list[i].prunedSpectralFlux = std::max(0.0f, list[i].spectralFlux - list[i].threshold);
      list[i].isPeak = i % 29 == 3;
    }
    ASSERT_TRUE(SongDataManager::WriteSongDateFile(list, path)) << length;
    std::string text;
    ASSERT_TRUE(SongDataManager::FormatSongData(list, text));
    EXPECT_EQ(*engine::ReadFileBytes(path), text) << length << " samples";

    // The first, middle and last samples are tried; for length 1 all three are sample 0.
    for (size_t bad : {size_t{0}, length / 2, length - 1}) {
      std::vector<SpectralFluxInfo> damaged = list;
      damaged[bad].spectralFlux = std::numeric_limits<float>::quiet_NaN();
      // Another piece may meet this second bad value first, yet the error must name the lower
      // number. In a list of 8193 with sample 4096 bad, 7096 is bad too, and 4096 has to be
      // reported.
      if (bad + 3000 < length) damaged[bad + 3000].time = std::numeric_limits<float>::infinity();
      std::string error;
      EXPECT_FALSE(SongDataManager::WriteSongDateFile(damaged, path, &error));
      // The blank after the number matters: without it, a search for sample 1 would also match
      // sample 1024.
      EXPECT_NE(error.find(fmt::format("sample {} ", bad)), std::string::npos) << length << ": " << error;
      EXPECT_EQ(*engine::ReadFileBytes(path), text) << "the file before stays";
    }
  }
}

TEST_F(SongDataFileTest, WritingIntoAFileInsteadOfAFolderFails) {
  const fs::path blocker = folder_.path() / "process";
  ASSERT_TRUE(engine::WriteFileAtomic(blocker, "not a folder"));
  std::string error;
  // The list is empty, so the failure cannot come from a bad value; the path needs a folder where
  // a regular file stands.
  EXPECT_FALSE(SongDataManager::WriteSongDateFile({}, (blocker / "song").string(), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SongDataFileTest, ADamagedFileReadsAsMissingAndSaysWhy) {
  const fs::path path = folder_.path() / "song";
  ASSERT_TRUE(engine::WriteFileAtomic(path, "[{\"time\":0.0,\"spect"));
  std::string error;
  EXPECT_FALSE(SongDataManager::ReadSongDataFile(path.string(), &error).has_value());
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST(SongDataPath, JoinsFolderAndPlainNameOnly) {
  EXPECT_EQ(SongDataManager::SongDataPath("/data", "myprocess", "12_p"), "/data/myprocess/12_p");
  EXPECT_EQ(SongDataManager::SongDataPath("/data", "process", "Song.Name"), "/data/process/Song.Name");
  // Both kinds of slash are refused, as are the empty name and the dot names, so none of these can
  // lead out of the folder. The refusal is an empty path, which callers have to check for.
  for (const char* bad : {"", ".", "..", "../User", "a/b", "a\\b"}) {
    EXPECT_EQ(SongDataManager::SongDataPath("/data", "process", bad), "") << bad;
  }
  // The explicit length keeps the zero byte inside the string. Built from the literal alone, it
  // would end after the a and be a plain name.
  EXPECT_EQ(SongDataManager::SongDataPath("/data", "process", std::string("a\0b", 3)), "");
}

}  // namespace
