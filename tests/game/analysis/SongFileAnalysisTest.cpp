// A song file decoded and analysed in one pass gives the list the game's
// worker computes from the decoded clip, in every format and thread count.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>

#include "AnalysisTestSupport.h"
#include "Mp3Bytes.h"
#include "analysis/SongFileAnalysis.h"
#include "engine/audio/AudioClip.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

struct Format {
  const char* name;
  const char* extension;
  int format;
  bool exactSeek;  // decoded in parts side by side
  int rate = 44100;
  int bitrateMode = -1;  // -1: the encoder's default
};

const Format kFormats[] = {
    {"wav16", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
    {"wav24", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true},
    {"wavfloat", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
    {"flac", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
    {"ogg", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true},
    {"mp3", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true, 44100, SF_BITRATE_MODE_CONSTANT},
    {"vbrmp3", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true, 48000, SF_BITRATE_MODE_VARIABLE},
    {"opus", ".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, true, 48000},
};

// Writes `interleaved` as a sound file; false when this libsndfile cannot.
bool WriteSound(const fs::path& path, int format, int channels, int rate, const std::vector<float>& interleaved,
                int bitrateMode = -1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  if (bitrateMode >= 0) sf_command(f, SFC_SET_BITRATE_MODE, &bitrateMode, sizeof bitrateMode);
  // In pieces: the Vorbis encoder does not take a whole song in one call.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
  bool ok = true;
  for (sf_count_t at = 0; at < frames && ok; at += 8192) {
    const sf_count_t n = std::min<sf_count_t>(8192, frames - at);
    ok = sf_writef_float(f, interleaved.data() + at * channels, n) == n;
  }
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
  if (!WriteSound(path, f.format, 2, f.rate, song, f.bitrateMode)) GTEST_SKIP() << "libsndfile cannot write " << f.name;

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
    EXPECT_EQ(result.parallelDecode, f.exactSeek);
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

// A file that holds less than its header says is found out by the worker
// that reaches the end, and decoded again front to back: the list is still
// the decoded clip's.
TEST(SongFileAnalysisFallback, AFileShorterThanItsHeaderIsDecodedAgainFrontToBack) {
  TempFolder folder;
  const fs::path whole = folder.path() / "whole.mp3";
  ASSERT_TRUE(
      WriteSound(whole, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, GenerateSong(2, 65536 * 5, 11025, 3)));
  const std::string bytes = *engine::ReadFileBytes(whole);
  const fs::path cut = folder.path() / "cut.mp3";
  ASSERT_TRUE(engine::WriteFileAtomic(cut, bytes.substr(0, bytes.size() * 2 / 3)));

  auto reader = engine::dsp::AudioFileReader::Open(cut);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->info().exactSeek) << "its first frame still promises the whole length";
  auto clip = engine::AudioClip::Load(cut);
  ASSERT_TRUE(clip);
  const auto expected = PlainAnalysis(std::vector<float>(clip->data().begin(), clip->data().end()), 2, 44100);
  for (int threads : {1, 4}) {
    SongFileAnalysisOptions options;
    options.threads = threads;
    SongFileAnalysis result;
    std::string error;
    ASSERT_TRUE(AnalyzeSongFile(cut, options, result, &error)) << error;
    EXPECT_FALSE(result.parallelDecode);
    EXPECT_EQ(result.frames, clip->samples());
    ExpectSameSamples(expected, result.samples);
  }
}

// MP3s that are not what their first frame promises: a frame count too
// high or too low, two songs joined into one file, a file cut short. Each
// gives, on any number of threads, the list of its straight front-to-back
// decode through libsndfile.
TEST(SongFileAnalysisFallback, AnMp3WhoseHeaderLiesGivesTheListOfItsStraightDecode) {
  TempFolder folder;
  const fs::path whole = folder.path() / "whole.mp3";
  ASSERT_TRUE(WriteSound(whole, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100,
                         GenerateSong(2, 65536 * 4 + 1000, 11025, 5), SF_BITRATE_MODE_VARIABLE));
  const fs::path other = folder.path() / "other.mp3";
  ASSERT_TRUE(WriteSound(other, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100,
                         GenerateSong(2, 65536 * 2, 7000, 9), SF_BITRATE_MODE_VARIABLE));
  const std::string bytes = *engine::ReadFileBytes(whole);
  const size_t count = Mp3FrameCountOffset(bytes);
  ASSERT_NE(count, std::string::npos);
  const uint32_t frames = Mp3FrameCount(bytes, count);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"more.mp3", WithMp3FrameCount(bytes, count, frames + 60)},
      {"fewer.mp3", WithMp3FrameCount(bytes, count, frames - 60)},
      {"joined.mp3", bytes + *engine::ReadFileBytes(other)},
      {"cut.mp3", bytes.substr(0, bytes.size() * 3 / 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / c.name;
    ASSERT_TRUE(engine::WriteFileAtomic(path, c.bytes));
    auto straight = engine::dsp::AudioFileReader::Open(path, nullptr, engine::dsp::AudioFileReader::Mode::Straight);
    ASSERT_TRUE(straight);
    std::vector<float> decoded(static_cast<size_t>(65536 * 8) * 2);
    decoded.resize(static_cast<size_t>(straight->Read(decoded.data(), 65536 * 8)) * 2);
    ASSERT_GT(decoded.size(), 65536u * 2);
    const auto expected = PlainAnalysis(decoded, 2, 44100);
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      SongFileAnalysisOptions options;
      options.threads = threads;
      SongFileAnalysis result;
      std::string error;
      ASSERT_TRUE(AnalyzeSongFile(path, options, result, &error)) << error;
      EXPECT_EQ(result.frames * 2, static_cast<int64_t>(decoded.size()));
      ExpectSameSamples(expected, result.samples);
    }
  }
}

TEST(SongFileAnalysisPlan, WorkersFollowTheSongsWorkAndTheCores) {
  engine::dsp::AudioFileReader::Info info;
  struct Case {
    int64_t frames;
    bool compressed;
    bool exactSeek;
    int cost;
    int asked, cores;
    int threads, runBlocks;
  };
  constexpr int64_t kTenMinutes = 65536 * 404, kThreeMinutes = 65536 * 121;
  const Case cases[] = {
      {kTenMinutes, true, true, 2, 0, 16, 5, 41},  // MP3: five workers, two runs each
      {kTenMinutes, true, true, 3, 0, 16, 6, 34},  // FLAC
      {kTenMinutes, true, true, 4, 0, 16, 6, 34},  // Vorbis: as many as are worth it
      {kTenMinutes, true, true, 10, 0, 16, 6, 34},
      {kTenMinutes, true, true, 4, 0, 2, 2, 41},  // fewer cores than the work would take
      {kTenMinutes, true, true, 4, 0, 1, 1, 45},  // one core: one worker reading straight on
      {kThreeMinutes, true, true, 2, 0, 16, 2, 31},
      {65536 * 3, true, true, 10, 0, 16, 1, 3},  // a short song is not worth a second worker
      {1000, true, true, 4, 0, 16, 1, 1},
      {65536 * 4845, true, true, 2, 0, 16, 6, 48},  // two hours: runs stay short
      {kTenMinutes, true, true, 2, 3, 16, 3, 45},   // the number asked for
      {65536 * 3, true, true, 2, 15, 16, 2, 2},     // but never under two blocks a worker
      {kTenMinutes, false, true, 1, 0, 16, 3, 1},   // PCM: block by block
      {kTenMinutes, false, true, 1, 0, 2, 2, 1},
      {kTenMinutes, false, true, 1, 8, 16, 8, 1},  // the number asked for
      {kThreeMinutes, false, true, 1, 0, 16, 1, 1},
      {65536 * 3, false, true, 1, 5, 16, 3, 1},
      {kThreeMinutes, true, false, 4, 0, 16, 4, 1},  // front to back: a decoder and a few workers
      {kThreeMinutes, true, false, 4, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    info.frames = c.frames;
    info.compressed = c.compressed;
    info.exactSeek = c.exactSeek;
    info.decodeCost = c.cost;
    const DecodePlan plan = PlanSongDecode(info, c.asked, c.cores);
    const std::string what = ::testing::PrintToString(c.frames) + " frames of cost " + std::to_string(c.cost) + ", " +
                             std::to_string(c.asked) + " asked, on " + std::to_string(c.cores) + " cores";
    EXPECT_EQ(plan.threads, c.threads) << what;
    EXPECT_EQ(plan.runBlocks, c.runBlocks) << what;
    const int64_t blocks = (c.frames + 65535) / 65536;
    if (c.exactSeek && c.compressed && blocks >= 16 * plan.threads) {
      // Workers taking runs in turn finish together: of the rounds of runs
      // the song fills, under a tenth is left empty at the end.
      const int64_t runs = (blocks + plan.runBlocks - 1) / plan.runBlocks;
      const int64_t slots = (runs + plan.threads - 1) / plan.threads * plan.threads * plan.runBlocks;
      EXPECT_LT(static_cast<double>(slots - blocks) / static_cast<double>(slots), 0.1) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SongFileAnalysisTest, ::testing::ValuesIn(kFormats),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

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
