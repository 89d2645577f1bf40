// `kuvo analyze`: the file it writes, what it prints, the picture, and its
// answers to bad input. Runs the built kuvo binary.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sndfile.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "AnalysisTestSupport.h"
#include "RunProcess.h"
#include "analysis/BeatRate.h"
#include "analysis/SongDataManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// The folder is a macro fixed when the tests are compiled, so they run the binary of that build
// and not one found on the PATH.
const std::string kKuvo = std::string(KUVO_BINARY_DIR) + "/kuvo";

// Runs the command as a separate process in a scratch folder. The test framework builds a new
// fixture for each test, so no test sees the files of another.
class AnalyzeCommandTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kKuvo)) << "build the kuvo target first: " << kKuvo; }
  // Writes a generated song as 16-bit WAV at 44100 Hz; `frames` counts samples per channel, so
  // 44100 * 12 is twelve seconds. Storing 16 bits rounds the samples, which is why tests compare
  // with the clip loaded back from the file and not with the generated floats.
  fs::path WriteWav(const std::string& name, int channels, int64_t frames) {
    const fs::path path = folder_.path() / name;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_TRUE(f) << sf_strerror(nullptr);
    const std::vector<float> song = GenerateSong(channels, frames, 11025, 31);
    sf_writef_float(f, song.data(), frames);
    // Closing completes the header and flushes the data, so it has to happen before the command
    // opens the file.
    sf_close(f);
    return path;
  }
  // `args` reaches the shell unquoted so that one string can carry several options; callers must
  // quote a path that may hold spaces. The cd makes relative paths and the default output land in
  // the scratch folder.
  ProcessResult Analyze(const std::string& args) {
    return RunProcess("cd " + ShellQuote(folder_.path().string()) + " && " + ShellQuote(kKuvo) + " analyze " + args);
  }
  TempFolder folder_;
};

TEST_F(AnalyzeCommandTest, StartsWithoutTheWindowFontAndAudioDeviceLibraries) {
  // What the dynamic loader maps for the command (the way ldd asks it).
  ProcessResult r = RunProcess("LD_TRACE_LOADED_OBJECTS=1 " + ShellQuote(kKuvo) + " analyze --help");
  ASSERT_EQ(r.status, 0) << r.err;
  // Proves that the listing is real. With empty output, the checks for absent libraries below
  // would all pass without testing anything.
  ASSERT_NE(r.out.find("libsndfile"), std::string::npos) << r.out;
  for (const char* library : {"libSDL2", "libSDL2_ttf", "libepoxy", "libGL", "libX11", "libasound", "libpulse",
                              "libfreetype", "libwayland"}) {
    EXPECT_EQ(r.out.find(library), std::string::npos) << library << " is loaded:\n" << r.out;
  }
  // The rest of the command line is the game's, started from the same command.
  r = RunProcess(ShellQuote(kKuvo) + " --version");
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(r.out.rfind("kuvo ", 0), 0u) << r.out;
}

TEST_F(AnalyzeCommandTest, WritesTheAnalysisFileNamedAfterTheSongAndPrintsTheSummary) {
  const fs::path song = WriteWav("My Song.wav", 2, 44100 * 12);
  // The name holds a space and no -o is given, so this covers quoting as well as the default
  // output name, where .json takes the place of .wav.
  ProcessResult r = Analyze(ShellQuote(song.string()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const fs::path written = folder_.path() / "My Song.json";
  ASSERT_TRUE(fs::exists(written));

  auto clip = engine::AudioClip::Load(song);
  ASSERT_TRUE(clip);
  // The reference result comes from the same decoded samples but through the one-window-at-a-time
  // analysis. Twelve seconds are 529200 frames, which give 516 full windows; the rest is dropped.
  const auto expected = PlainAnalysis(std::vector<float>(clip->data().begin(), clip->data().end()), 2, 44100);
  std::string text;
  ASSERT_TRUE(SongDataManager::FormatSongData(expected, text));
  EXPECT_EQ(*engine::ReadFileBytes(written), text);

  int peaks = 0;
  for (const auto& s : expected) peaks += s.isPeak;
  EXPECT_NE(r.out.find(fmt::format("windows      {}\n", expected.size())), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(fmt::format("peaks        {}\n", peaks)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("peak rate    "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" bpm"), std::string::npos) << "a rate of peaks is not a tempo: " << r.out;
  EXPECT_NE(r.out.find("track speed  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("time         "), std::string::npos) << r.out;
}

TEST_F(AnalyzeCommandTest, PrintsJsonAndDrawsAPicture) {
  const fs::path song = WriteWav("beat.wav", 1, 44100 * 30);
  ProcessResult r = Analyze(ShellQuote(song.string()) + " -o out/a.json --plot pic.png --json --threads 2");
  // The folder of -o must exist: a missing one is refused before any work.
  EXPECT_EQ(r.status, 2);
  // The same command line now succeeds, which shows that the missing folder was the only reason
  // for the refusal.
  fs::create_directory(folder_.path() / "out");
  r = Analyze(ShellQuote(song.string()) + " -o out/a.json --plot pic.png --json --threads 2");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  // Integer division drops the last partial window: 1323000 / 1024 gives 1291.
  EXPECT_EQ(j["windows"], 44100 * 30 / 1024);
  EXPECT_EQ(j["channels"], 1);
  const int peaks = j["peaks"];
  // 30 s hold 120 clicks, so 50 is a loose lower bound that does not depend on exactly which peaks
  // are picked.
  EXPECT_GT(peaks, 50);  // a click every quarter second
  // Peaks per minute, cut to a whole number: 101 peaks in 30 s give 202. The output keeps this raw
  // value beside the clamped one, and the track speed follows from the clamped one.
  const int measured = static_cast<int>(static_cast<float>(peaks * 60) / 30.0f);
  EXPECT_EQ(j["measuredBpm"], measured);
  EXPECT_EQ(j["bpm"], BeatRate::Clamp(measured).bpm);
  EXPECT_EQ(j["trackSpeed"].get<float>(), BeatRate::TrackSpeed(BeatRate::Clamp(measured).bpm));
  EXPECT_TRUE(fs::exists(folder_.path() / "out" / "a.json"));

  auto png = engine::ReadFileBytes(folder_.path() / "pic.png");
  ASSERT_TRUE(png.has_value());
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Reads a big-endian 32-bit number. Each char goes through unsigned char first, because a
  // negative char would otherwise spread its sign into the higher bytes. The bytes 00 00 06 40
  // give 6 * 256 + 64 = 1600.
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>((*png)[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>((*png)[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>((*png)[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>((*png)[at + 3]));
  };
  // A PNG has an 8-byte signature, then the length and type of its header chunk at 4 bytes each,
  // so the width is at 16 and the height at 20. The size check above keeps these reads in range.
  EXPECT_EQ(be32(16), 1600u);
  EXPECT_EQ(be32(20), 900u);
}

// The compressed formats are decoded in parts side by side (or front to back
// where they cannot be); either way the file is the one the game writes
// from its decoded clip, byte for byte.
TEST_F(AnalyzeCommandTest, EveryFormatGivesTheFileOfTheDecodedClip) {
  // The rate is part of the case because Opus does not take 44100 Hz.
  struct Case {
    const char* name;
    int format;
    int rate;
  };
  // 208953 frames, or 204 full windows. The length is no multiple of 65536 or 1024, so the end of
  // the song falls inside a part and inside a window.
  const std::vector<float> song = GenerateSong(2, 65536 * 3 + 12345, 11025, 17);
  for (const Case& c : {Case{"song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
                        Case{"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
                        Case{"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
                        Case{"song.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_.path() / c.name;
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = 2;
    info.format = c.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    const sf_count_t frames = static_cast<sf_count_t>(song.size() / 2);
    // Writes 8192 frames at a time; the offset is doubled because the samples are interleaved
    // stereo. The 26th and last write holds the remaining 4153 frames.
    for (sf_count_t at = 0; at < frames; at += 8192)
      sf_writef_float(f, song.data() + at * 2, std::min<sf_count_t>(8192, frames - at));
    sf_close(f);

    ProcessResult r = Analyze(ShellQuote(path.string()) + " -o out.json");
    ASSERT_EQ(r.status, 0) << r.err;
    // Lossy formats do not give back the generated samples, so the expected file is built from
    // what the decoder returns.
    auto clip = engine::AudioClip::Load(path);
    ASSERT_TRUE(clip);
    const auto expected = PlainAnalysis(std::vector<float>(clip->data().begin(), clip->data().end()), 2, c.rate);
    ASSERT_GT(expected.size(), 150u);
    std::string text;
    ASSERT_TRUE(SongDataManager::FormatSongData(expected, text));
    EXPECT_EQ(*engine::ReadFileBytes(folder_.path() / "out.json"), text);
  }
}

TEST_F(AnalyzeCommandTest, AClipShorterThanAWindowWritesAnEmptyList) {
  // 700 frames are fewer than the 1024 of one window. The command must still succeed and write a
  // valid empty list.
  const fs::path song = WriteWav("tiny.wav", 2, 700);
  ProcessResult r = Analyze(ShellQuote(song.string()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(*engine::ReadFileBytes(folder_.path() / "tiny.json"), "[]");
  EXPECT_NE(r.out.find("windows      0\n"), std::string::npos) << r.out;
}

TEST_F(AnalyzeCommandTest, BadInputGivesOneLineAndStatusTwoAndNoFile) {
  ASSERT_TRUE(engine::WriteFileAtomic(folder_.path() / "empty.wav", ""));
  ASSERT_TRUE(engine::WriteFileAtomic(folder_.path() / "notes.mp3", "not music at all, only text\n"));
  ASSERT_TRUE(engine::WriteFileAtomic(folder_.path() / "afile", "x"));
  // A readable song, so that the cases naming it can fail only because of their options.
  const fs::path song = WriteWav("good.wav", 1, 44100);
  struct Case {
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"missing.wav", "no such file"},
      {"empty.wav", "the file is empty"},
      {"notes.mp3", "not a readable audio file"},
      {".", "it is a folder"},
      {"good.wav -o nofolder/x.json", "does not exist"},
      {"good.wav -o afile/x.json", "does not exist"},
      {"good.wav --plot nofolder/x.png", "does not exist"},
      {"good.wav -o .", "it is a folder"},
      {"good.wav -o ./good.wav", "it is the audio file"},
      {"good.wav --plot good.wav", "it is the audio or the analysis file"},
      {"", "no audio file given"},
      {"good.wav --threads none", "--threads needs a number"},
      {"good.wav --color", "unknown option --color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Counts the entries directly in the scratch folder. A leftover temporary file or a newly made
    // output folder would change the count just as an output file would.
    const auto before = std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator());
    ProcessResult r = Analyze(c.args);
    EXPECT_EQ(r.status, 2);
    // Exactly one newline means exactly one line of message, so a usage text added after it would
    // fail here.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kuvo analyze: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), before)
        << "no output file";
  }
}

}  // namespace
