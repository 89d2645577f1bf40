// The block reader of sound files: exact seeking where the format allows it,
// and clear refusals.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/dsp/AudioFileReader.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;
using engine::dsp::AudioFileReader;

namespace {

// Each test gets its own folder, made in the constructor and removed with all its contents in the
// destructor, so files written by one test never reach another.
class AudioFileReaderTest : public ::testing::Test {
protected:
  AudioFileReaderTest() {
    std::random_device rd;
    // The random suffix keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("kuvo-reader-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~AudioFileReaderTest() override { fs::remove_all(dir_); }

  // Writes stereo noise from a fixed seed, so each call with the same length gives the same
  // samples. Noise suits seeking tests because a read that lands one frame off gives different
  // values, where silence or a steady level would hide it.
  fs::path Write(const std::string& name, int format, int frames) {
    const fs::path path = dir_ / name;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_TRUE(f) << sf_strerror(nullptr);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    std::vector<float> data(static_cast<size_t>(frames) * 2);
    for (float& v : data) v = u(rng);
    // sf_writef_float counts frames while the pointer counts interleaved samples, hence at * 2.
    // For 100000 frames this makes 24 blocks of 4096 and a last one of 1696.
    for (int at = 0; at < frames; at += 4096) sf_writef_float(f, data.data() + at * 2, std::min(4096, frames - at));
    // Closing completes the file on disk, so it has to come before a reader opens the path.
    sf_close(f);
    return path;
  }
  fs::path dir_;
};

// One reader decodes the file front to back as the reference; a second reader on the same file
// jumps about and must give the same floats, compared without tolerance.
TEST_F(AudioFileReaderTest, SeekingGivesTheSameSamplesAsReadingFromTheStart) {
  struct Case {
    const char* name;
    int format;
  };
  for (const Case& c :
       {Case{"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24}, Case{"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        Case{"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, Case{"d.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
    SCOPED_TRACE(c.name);
    const int frames = 100000;
    const fs::path path = Write(c.name, c.format, frames);
    auto whole = AudioFileReader::Open(path);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->info().exactSeek);
    EXPECT_EQ(whole->info().frames, frames);
    std::vector<float> all(static_cast<size_t>(frames) * 2);
    // A short read stops the test here, because the tail of the reference would then be zeros and
    // not samples.
    ASSERT_EQ(whole->Read(all.data(), frames), frames);

    auto parts = AudioFileReader::Open(path);
    // The order makes the reader go backwards as well as forwards. Start 99999 leaves one frame,
    // so n becomes min(3000, 1) = 1.
    for (int start : {77777, 4096, 0, 99999, 65536}) {
      const int n = std::min(3000, frames - start);
      std::vector<float> part(static_cast<size_t>(n) * 2);
      parts->Seek(start);
      ASSERT_EQ(parts->Read(part.data(), n), n);
      // A frame holds two samples, so sample i of a part starting at 4096 is all[8192 + i].
      for (int i = 0; i < n * 2; ++i) ASSERT_EQ(part[i], all[static_cast<size_t>(start) * 2 + i]) << start << "+" << i;
    }
    float extra[2];
    // The end itself is a valid place to seek to: the read there returns 0 frames and no error.
    parts->Seek(frames);
    EXPECT_EQ(parts->Read(extra, 1), 0) << "nothing after the end";
  }
}

// A few seconds of music-like sound: a tone under noise bursts that fade,
// so a lossy encoder's frames differ in size (VBR) and lean on the bit
// reservoir (MP3) or switch block sizes (Vorbis).
std::vector<float> MusicLike(int rate, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (int j = 0; j < frames; ++j) {
    const double t = static_cast<double>(j) / rate;
    // The 220 Hz tone peaks at 0.3 and the noise at 0.2, so the sum stays within 0.5 and cannot
    // clip. A burst restarts every half second and has faded to exp(-2), about 14 %, after 0.1 s.
    const double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::exp(-std::fmod(t, 0.5) * 20) * noise(rng);
    out[static_cast<size_t>(j) * 2] = static_cast<float>(v);
    // The right channel is a quieter copy, so swapped or merged channels would change the samples.
    out[static_cast<size_t>(j) * 2 + 1] = static_cast<float>(0.8 * v);
  }
  return out;
}

// One encoding to try, with the seeking the reader is expected to offer for it. Lossless FLAC runs
// through the same checks.
struct LossyCase {
  const char* name;
  int format;
  int rate;
  int bitrateMode;  // -1: the encoder's default
  bool exactSeek;
};

fs::path WriteLossy(const fs::path& path, const LossyCase& c, int frames) {
  SF_INFO info{};
  info.samplerate = c.rate;
  info.channels = 2;
  info.format = c.format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  if (!f) return path;
  // The mode is set after opening and before the first write, so that it holds for the whole
  // stream. A negative mode leaves the encoder alone.
  if (c.bitrateMode >= 0) {
    int mode = c.bitrateMode;
    sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  }
  const std::vector<float> data = MusicLike(c.rate, frames);
  for (int at = 0; at < frames; at += 4096) sf_writef_float(f, data.data() + at * 2, std::min(4096, frames - at));
  sf_close(f);
  return path;
}

// Reads until a block comes back short, which marks the end. A length that is an exact multiple of
// 8192 costs one more read, which returns 0 and adds nothing.
std::vector<float> ReadAll(AudioFileReader& reader) {
  std::vector<float> all;
  std::vector<float> piece(8192 * 2);
  for (;;) {
    const int64_t got = reader.Read(piece.data(), 8192);
    all.insert(all.end(), piece.begin(), piece.begin() + got * 2);
    if (got < 8192) return all;
  }
}

// Where parts start: at 0, mid-frame for every codec (MP3 frames are 1152
// samples, Vorbis packets 256 or 2048, FLAC blocks 4096), backwards as well
// as forwards, and in loud stretches, where an MP3 frame leans on the bit
// reservoir of the frames before it.
std::vector<int> PartStarts(int frames) {
  // 1152 * 40 + 577 is 46657, just past the middle of an MP3 frame; 131071 and 2047 each lie one
  // sample before a power of two.
  std::vector<int> starts = {65536, 1152 * 40 + 577, 0, 131071, 3, 2047};
  uint32_t state = 9;
  while (starts.size() < 40) {
    // Unsigned arithmetic wraps by definition, so the fixed first state gives the same starts on
    // every run and platform, and a failure can be repeated.
    state = state * 1664525u + 1013904223u;
    // With 200000 frames the remainder is below 194000, which leaves more than 6000 frames after
    // each of these starts, enough for a full part of 5000.
    starts.push_back(static_cast<int>(state % static_cast<uint32_t>(frames - 6000)));
  }
  return starts;
}

TEST_F(AudioFileReaderTest, LossyPartsDecodedAfterASeekEqualOneStraightDecode) {
  const int frames = 200000;
  for (const LossyCase& c :
       {LossyCase{"cbr.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, SF_BITRATE_MODE_CONSTANT, true},
        LossyCase{"vbr.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, SF_BITRATE_MODE_VARIABLE, true},
        LossyCase{"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, -1, true},
        LossyCase{"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, -1, true},
        LossyCase{"a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, -1, true},
        LossyCase{"lsf.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, -1, false}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = WriteLossy(dir_ / c.name, c, frames);
    auto straight = AudioFileReader::Open(path, nullptr, AudioFileReader::Mode::Straight);
    ASSERT_TRUE(straight);
    EXPECT_FALSE(straight->info().exactSeek);
    const std::vector<float> all = ReadAll(*straight);
    ASSERT_GT(all.size(), 150000u * 2);

    auto reader = AudioFileReader::Open(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->info().exactSeek, c.exactSeek);
    EXPECT_TRUE(reader->info().compressed);
    if (!c.exactSeek) {
      EXPECT_THROW(reader->Seek(100), std::logic_error);
      EXPECT_EQ(ReadAll(*reader), all) << "read front to back, it is the straight decode";
      continue;
    }
    EXPECT_EQ(reader->info().frames * 2, static_cast<int64_t>(all.size())) << "the header's length is exact";
    // One reader seeking back and forth, and a fresh reader for each part:
    // opened anew, or opened through the first (sharing an MP3's index).
    const AudioFileReader::Opener openAnother = reader->OpenerOfAnother();
    for (int start : PartStarts(frames)) {
      SCOPED_TRACE(start);
      const int n = std::min<int>(5000, static_cast<int>(all.size() / 2) - start);
      std::vector<float> part(static_cast<size_t>(n) * 2), fresh(part.size());
      reader->Seek(start);
      ASSERT_EQ(reader->position(), start);
      ASSERT_EQ(reader->Read(part.data(), n), n);
      auto other = start % 2 ? openAnother(nullptr) : AudioFileReader::Open(path);
      ASSERT_TRUE(other);
      other->Seek(start);
      ASSERT_EQ(other->Read(fresh.data(), n), n);
      for (int i = 0; i < n * 2; ++i) {
        ASSERT_EQ(part[i], all[static_cast<size_t>(start) * 2 + i]) << "frame " << start + i / 2;
        ASSERT_EQ(fresh[i], all[static_cast<size_t>(start) * 2 + i]) << "frame " << start + i / 2;
      }
    }
    reader->Seek(reader->info().frames);
    float extra[2];
    EXPECT_EQ(reader->Read(extra, 1), 0) << "nothing after the end";
  }
}

// An Opus decoder started after the beginning settles on the straight
// decode's values only some way in: after any seek a part is either exactly
// the straight decode or the seek says it cannot promise that (and the caller
// reads front to back). Noise and music-like sound, cut points all over.
TEST_F(AudioFileReaderTest, AnOpusPartAfterASeekIsTheStraightDecodeOrTheSeekSaysItIsNot) {
  const int frames = 48000 * 12;
  const LossyCase music{"music.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, -1, true};
  for (const fs::path& path :
       {Write("noise.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, frames), WriteLossy(dir_ / music.name, music, frames)}) {
    SCOPED_TRACE(path.filename().string());
    auto straight = AudioFileReader::Open(path, nullptr, AudioFileReader::Mode::Straight);
    ASSERT_TRUE(straight);
    const std::vector<float> all = ReadAll(*straight);
    auto first = AudioFileReader::Open(path);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->info().exactSeek);
    ASSERT_EQ(first->info().frames * 2, static_cast<int64_t>(all.size()));
    const AudioFileReader::Opener openAnother = first->OpenerOfAnother();
    std::vector<int> starts = {1, 960, 23999, 24000, 24001, 48000, 48001, frames - 4801};
    uint32_t state = 3;
    while (starts.size() < 120) {
      state = state * 1664525u + 1013904223u;
      starts.push_back(static_cast<int>(state % static_cast<uint32_t>(frames - 4800)));
    }
    int refused = 0;
    for (int start : starts) {
      SCOPED_TRACE(start);
      auto reader = openAnother(nullptr);
      ASSERT_TRUE(reader);
      try {
        reader->Seek(start);
      } catch (const AudioFileReader::NotExact&) {
        ++refused;
        continue;
      }
      ASSERT_EQ(reader->position(), start);
      std::vector<float> part(4800 * 2);
      ASSERT_EQ(reader->Read(part.data(), 4800), 4800);
      for (size_t i = 0; i < part.size(); ++i)
        ASSERT_EQ(part[i], all[static_cast<size_t>(start) * 2 + i]) << "frame " << start + static_cast<int>(i / 2);
    }
    EXPECT_LT(refused, static_cast<int>(starts.size()) / 10) << "seeking is worth it only where it mostly lands";
  }
}

// An MP3 whose first frame carries no frame count has only a length guessed
// from its size: it is read front to back.
TEST_F(AudioFileReaderTest, AnMp3WithoutAFrameCountIsReadFrontToBack) {
  const LossyCase c{"cbr.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, SF_BITRATE_MODE_CONSTANT, true};
  const fs::path path = WriteLossy(dir_ / c.name, c, 100000);
  std::string bytes = *engine::ReadFileBytes(path);
  // The first frame holds the "Info" header: 144 * bitrate / rate bytes.
  const size_t at = bytes.find("\xff\xfb");
  // The header must be present before it is cut out, or the test would remove an ordinary audio
  // frame and prove nothing.
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(bytes.find("Info", at), std::string::npos);
  const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  const unsigned char b2 = static_cast<unsigned char>(bytes[at + 2]);
  // The high four bits of the third header byte index kbps, and bit 1 tells of one padding byte.
  // For 0x90 the index is 9, so 144 * 128 * 1000 / 44100 is cut down to 417 bytes; 0x92 gives 418.
  const size_t size = 144 * kbps[b2 >> 4] * 1000 / 44100 + ((b2 >> 1) & 1);
  // Bytes before the first frame are kept and that frame is dropped, so the stream starts with its
  // second frame.
  ASSERT_TRUE(engine::WriteFileAtomic(dir_ / "bare.mp3", bytes.substr(0, at) + bytes.substr(at + size)));
  auto reader = AudioFileReader::Open(dir_ / "bare.mp3");
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->info().exactSeek);
  EXPECT_GT(ReadAll(*reader).size(), 90000u * 2);
}

TEST_F(AudioFileReaderTest, SaysWhyAFileCannotBeRead) {
  ASSERT_TRUE(engine::WriteFileAtomic(dir_ / "empty.flac", ""));
  ASSERT_TRUE(engine::WriteFileAtomic(dir_ / "words.wav", "RIFF but not really a wave file at all"));
  struct Case {
    fs::path path;
    const char* reason;
  };
  for (const Case& c : {Case{dir_ / "none.wav", "no such file"}, Case{dir_ / "empty.flac", "the file is empty"},
                        Case{dir_ / "words.wav", "not a readable audio file"}, Case{dir_, "it is a folder"}}) {
    std::string error;
    EXPECT_FALSE(AudioFileReader::Open(c.path, &error)) << c.path;
    // Searches for the reason inside the message, so the wording around it may change.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
}

// The clip loader and the block reader refuse a file for the same reason, in
// the same words, so the player is told one thing whichever path met it.
TEST_F(AudioFileReaderTest, TheClipLoaderAndTheReaderRefuseAFileInTheSameWords) {
  // The accepted 64 channels at 768000 Hz sit on both limits, and 65 channels or 768001 Hz are the
  // first values beyond them.
  struct Layout {
    int channels, rate;
    const char* refusal;  // empty: accepted
  };
  for (const Layout& l : {Layout{2, 44100, ""}, Layout{64, 768000, ""}, Layout{0, 44100, "declares 0 channels"},
                          Layout{65, 44100, "65 channels (at most 64"}, Layout{2, 0, "sample rate of 0 Hz"},
                          Layout{2, 768001, "768001 Hz (at most 768000 Hz"}}) {
    const std::string refused = engine::dsp::RefusedAudioLayout(l.channels, l.rate);
    // An accepted layout is compared for equality, because a search for empty text succeeds in any
    // string and would let a wrong refusal pass.
    if (*l.refusal == '\0') {
      EXPECT_EQ(refused, "") << l.channels << " channels at " << l.rate << " Hz";
    } else {
      EXPECT_NE(refused.find(l.refusal), std::string::npos) << refused;
    }
  }
  ASSERT_TRUE(engine::WriteFileAtomic(dir_ / "words.mp3", "ID3 and then only words, no frames at all"));
  std::string error;
  EXPECT_FALSE(AudioFileReader::Open(dir_ / "words.mp3", &error));
  // Capturing starts after the reader's attempt, so a match can only come from what is logged
  // while the clip loads.
  engine::LogCapture log;
  EXPECT_FALSE(engine::AudioClip::Load(dir_ / "words.mp3"));
  // An empty message would be found in any log, so it is ruled out before the search.
  ASSERT_FALSE(error.empty());
  EXPECT_TRUE(log.Contains(error)) << "the reader said: " << error;
}

}  // namespace
