// A song file decoded and analysed in one pass gives the list the game's
// worker computes from the decoded clip, in every format and thread count.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>

#include "AnalysisTestSupport.h"
#include "analysis/SongFileAnalysis.h"
#include "engine/audio/AudioClip.h"
#include "engine/platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

struct Format {
  const char* name;
  const char* extension;
  int format;
  bool exactSeek;
};

const Format kFormats[] = {
    {"wav16", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
    {"wav24", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true},
    {"wavfloat", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
    {"flac", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
    {"ogg", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
    {"mp3", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
};

// Writes `interleaved` as a sound file; false when this libsndfile cannot.
bool WriteSound(const fs::path& path, int format, int channels, int rate, const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
  const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
  sf_close(f);
  return ok;
}

class SongFileAnalysisTest : public ::testing::TestWithParam<Format> {
protected:
  TempFolder folder_;
};

TEST_P(SongFileAnalysisTest, GivesTheListOfTheDecodedClipWhateverTheThreads) {
  const Format& f = GetParam();
  // Four blocks and a part, so parts of the file are decoded side by side.
  const std::vector<float> song = GenerateSong(2, 65536 * 4 + 30000, 11025, 8);
  const fs::path path = folder_.path() / (std::string("song") + f.extension);
  if (!WriteSound(path, f.format, 2, 44100, song)) GTEST_SKIP() << "libsndfile cannot write " << f.name;

  auto clip = engine::AudioClip::Load(path);
  ASSERT_TRUE(clip);
  const std::vector<float> decoded(clip->data().begin(), clip->data().end());
  const std::vector<SpectralFluxInfo> expected = PlainAnalysis(decoded, clip->channels(), clip->frequency());
  ASSERT_GT(expected.size(), 200u);

  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    SongFileAnalysisOptions options;
    options.threads = threads;
    options.levels = true;
    SongFileAnalysis result;
    std::string error;
    ASSERT_TRUE(AnalyzeSongFile(path, options, result, &error)) << error;
    EXPECT_EQ(result.info.exactSeek, f.exactSeek);
    EXPECT_EQ(result.frames, clip->samples());
    EXPECT_EQ(result.length, clip->length());
    ExpectSameSamples(expected, result.samples);
    ASSERT_EQ(result.levels.size(), result.samples.size());
    for (size_t w = 0; w < result.levels.size(); w += 37) {
      float lo = 1e9f, hi = -1e9f;
      for (size_t n = 0; n < 1024; ++n) {
        const size_t j = w * 1024 + n;
        const float m = (decoded[2 * j] + decoded[2 * j + 1]) / 2.0f;
        lo = std::min(lo, m);
        hi = std::max(hi, m);
      }
      EXPECT_EQ(result.levels[w].low, lo) << w;
      EXPECT_EQ(result.levels[w].high, hi) << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SongFileAnalysisTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SongFileAnalysisInput, RefusesFilesThatAreNotAudioWithAReason) {
  TempFolder folder;
  ASSERT_TRUE(engine::WriteFileAtomic(folder.path() / "empty.wav", ""));
  ASSERT_TRUE(engine::WriteFileAtomic(folder.path() / "text.mp3", "this is not a song, just some words\n"));
  struct Case {
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {
      {folder.path() / "missing.wav", "no such file"},
      {folder.path() / "empty.wav", "the file is empty"},
      {folder.path() / "text.mp3", "not a readable audio file"},
      {folder.path(), "it is a folder"},
  };
  for (const Case& c : cases) {
    SongFileAnalysis result;
    std::string error;
    EXPECT_FALSE(AnalyzeSongFile(c.path, {}, result, &error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
}

TEST(SongFileAnalysisInput, AShortSongHasNoWindows) {
  TempFolder folder;
  const fs::path path = folder.path() / "short.wav";
  ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, GenerateSong(1, 1000, 100, 1)));
  SongFileAnalysis result;
  std::string error;
  ASSERT_TRUE(AnalyzeSongFile(path, {}, result, &error)) << error;
  EXPECT_EQ(result.frames, 1000);
  EXPECT_TRUE(result.samples.empty());
}

}  // namespace
