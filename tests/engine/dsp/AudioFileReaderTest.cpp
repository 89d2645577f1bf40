// The block reader of sound files: exact seeking where the format allows it,
// and clear refusals.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/dsp/AudioFileReader.h"
#include "engine/platform/AtomicFile.h"

namespace fs = std::filesystem;
using engine::dsp::AudioFileReader;

namespace {

class AudioFileReaderTest : public ::testing::Test {
protected:
  AudioFileReaderTest() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kuvo-reader-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~AudioFileReaderTest() override { fs::remove_all(dir_); }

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
    for (int at = 0; at < frames; at += 4096) sf_writef_float(f, data.data() + at * 2, std::min(4096, frames - at));
    sf_close(f);
    return path;
  }
  fs::path dir_;
};

TEST_F(AudioFileReaderTest, SeekingGivesTheSameSamplesAsReadingFromTheStart) {
  struct Case {
    const char* name;
    int format;
  };
  for (const Case& c : {Case{"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24}, Case{"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                        Case{"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, Case{"d.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
    SCOPED_TRACE(c.name);
    const int frames = 100000;
    const fs::path path = Write(c.name, c.format, frames);
    auto whole = AudioFileReader::Open(path);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->info().exactSeek);
    EXPECT_EQ(whole->info().frames, frames);
    std::vector<float> all(static_cast<size_t>(frames) * 2);
    ASSERT_EQ(whole->Read(all.data(), frames), frames);

    auto parts = AudioFileReader::Open(path);
    for (int start : {77777, 4096, 0, 99999, 65536}) {
      const int n = std::min(3000, frames - start);
      std::vector<float> part(static_cast<size_t>(n) * 2);
      parts->Seek(start);
      ASSERT_EQ(parts->Read(part.data(), n), n);
      for (int i = 0; i < n * 2; ++i) ASSERT_EQ(part[i], all[static_cast<size_t>(start) * 2 + i]) << start << "+" << i;
    }
    float extra[2];
    parts->Seek(frames);
    EXPECT_EQ(parts->Read(extra, 1), 0) << "nothing after the end";
  }
}

TEST_F(AudioFileReaderTest, LossyFormatsAreReadFrontToBackOnly) {
  const fs::path path = Write("e.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 20000);
  auto reader = AudioFileReader::Open(path);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->info().exactSeek);
  EXPECT_THROW(reader->Seek(100), std::logic_error);
  std::vector<float> data(20000 * 2 + 200);
  EXPECT_EQ(reader->Read(data.data(), 20100), 20000);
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
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
}

}  // namespace
