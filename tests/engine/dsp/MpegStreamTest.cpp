// MP3 decoded through libmpg123 directly: the same samples as libsndfile's
// decode, and seeks through a frame index that several streams share that
// land exactly where a front-to-back decode is.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Mp3Bytes.h"
#include "engine/dsp/AudioFileReader.h"
#include "engine/dsp/MpegStream.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;
using engine::dsp::AudioFileReader;
using engine::dsp::MpegFile;
using engine::dsp::MpegStream;

namespace {

// An ID3v2 tag before the first frame and an ID3v1 tag after the last, as
// tagging programs leave them.
std::string Tagged(const std::string& mp3) {
  std::string title = "TIT2";
  const std::string text = std::string(1, '\0') + "A song with a title";
  title += std::string{0, 0, 0, static_cast<char>(text.size())} + std::string(2, '\0') + text;
  std::string id3v2 = "ID3";
  id3v2 += std::string{3, 0, 0, 0, 0, 0, static_cast<char>(title.size() + 20)};
  id3v2 += title + std::string(20, '\0');
  std::string id3v1 = "TAG" + std::string(125, ' ');
  return id3v2 + mp3 + id3v1;
}

struct Case {
  const char* name;
  int channels, rate, mode;
  bool tagged;
};

const Case kCases[] = {
    {"cbr.mp3", 2, 44100, SF_BITRATE_MODE_CONSTANT, false},
    {"vbr.mp3", 2, 48000, SF_BITRATE_MODE_VARIABLE, false},
    {"mono.mp3", 1, 32000, SF_BITRATE_MODE_VARIABLE, false},
    {"tagged.mp3", 2, 44100, SF_BITRATE_MODE_VARIABLE, true},
};

class MpegStreamTest : public ::testing::Test {
protected:
  MpegStreamTest() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kuvo-mpeg-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~MpegStreamTest() override { fs::remove_all(dir_); }

  // Music-like sound (a tone under fading noise bursts, so frames differ in
  // size and lean on the bit reservoir) as an MP3 written by libsndfile.
  fs::path Write(const std::string& name, int channels, int rate, int mode, int frames) {
    const fs::path path = dir_ / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_TRUE(f) << sf_strerror(nullptr);
    if (!f) return path;
    sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> data(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int j = 0; j < frames; ++j) {
      const double t = static_cast<double>(j) / rate;
      const double v = 0.3 * std::sin(2 * M_PI * 330 * t) + 0.3 * std::exp(-std::fmod(t, 0.37) * 15) * noise(rng);
      for (int c = 0; c < channels; ++c)
        data[static_cast<size_t>(j) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
            static_cast<float>(v * (1.0 - 0.2 * c));
    }
    for (int at = 0; at < frames; at += 4096)
      sf_writef_float(f, data.data() + static_cast<size_t>(at) * static_cast<size_t>(channels),
                      std::min(4096, frames - at));
    sf_close(f);
    return path;
  }

  fs::path Write(const Case& c, int frames) {
    const fs::path path = Write(c.name, c.channels, c.rate, c.mode, frames);
    if (c.tagged) {
      EXPECT_TRUE(engine::WriteFileAtomic(path, Tagged(*engine::ReadFileBytes(path))));
    }
    return path;
  }

  fs::path dir_;
};

// libsndfile's decode, front to back: what every other path must equal.
std::vector<float> StraightDecode(const fs::path& path) {
  auto reader = AudioFileReader::Open(path, nullptr, AudioFileReader::Mode::Straight);
  EXPECT_TRUE(reader);
  std::vector<float> all;
  if (!reader) return all;
  std::vector<float> piece(static_cast<size_t>(8192) * static_cast<size_t>(reader->info().channels));
  for (;;) {
    const int64_t got = reader->Read(piece.data(), 8192);
    all.insert(all.end(), piece.begin(), piece.begin() + got * reader->info().channels);
    if (got < 8192) return all;
  }
}

std::vector<float> ReadAll(MpegStream& stream) {
  std::vector<float> all;
  std::vector<float> piece(static_cast<size_t>(5000) * static_cast<size_t>(stream.channels()));
  for (;;) {
    const int64_t got = stream.Read(piece.data(), 5000);
    all.insert(all.end(), piece.begin(), piece.begin() + got * stream.channels());
    if (got < 5000) return all;
  }
}

TEST_F(MpegStreamTest, DecodesTheSamplesLibsndfileDecodes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write(c, 150000);
    const std::vector<float> straight = StraightDecode(path);
    ASSERT_GT(straight.size(), 140000u * static_cast<size_t>(c.channels));
    auto file = MpegFile::Open(path);
    ASSERT_TRUE(file);
    auto stream = MpegStream::Open(file, nullptr);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->channels(), c.channels);
    EXPECT_EQ(stream->sampleRate(), c.rate);
    EXPECT_EQ(stream->declaredLength() * c.channels, static_cast<int64_t>(straight.size()));
    EXPECT_EQ(ReadAll(*stream), straight);
    EXPECT_EQ(file->FrameIndex().scannedLength * c.channels, static_cast<int64_t>(straight.size()))
        << "the scan agrees with the header";
  }
}

// Where parts of a song start: on the edges of MP3 frames in the decoded
// samples (the encoder's and the decoder's delay, 1105 samples, shift the
// 1152-sample grid), one sample either side of them, on the frames the index
// records and between them, backwards and forwards, and at random.
std::vector<int64_t> CutPoints(int64_t frames, int64_t step) {
  std::vector<int64_t> cuts = {0, 1, 1151, 1152, 1153};
  for (int64_t k : {1, 2, 3, 7, 20, 41, 60, 97, 111})
    for (int64_t d : {-1, 0, 1}) cuts.push_back(k * 1152 - 1105 + d);
  for (int64_t entry : {1, 2, 5, 9})
    for (int64_t d : {-1152 - 1105, -1105, 0}) cuts.push_back(entry * step * 1152 + d);
  uint32_t state = 3;
  for (int i = 0; i < 20; ++i) {
    state = state * 1664525u + 1013904223u;
    cuts.push_back(static_cast<int64_t>(state % static_cast<uint32_t>(frames - 3000)));
  }
  std::erase_if(cuts, [&](int64_t c) { return c < 0 || c >= frames; });
  return cuts;
}

TEST_F(MpegStreamTest, StreamsSharingOneSmallIndexLandExactlyOnEveryCutPoint) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write(c, 150000);
    const std::vector<float> straight = StraightDecode(path);
    const int64_t frames = static_cast<int64_t>(straight.size()) / c.channels;
    // Eight entries for ~130 frames: the index records every 32nd frame, so
    // most seeks walk frames from an entry, as long songs' seeks do.
    auto file = MpegFile::Open(path, nullptr, 8);
    ASSERT_TRUE(file);
    const MpegFile::Index& index = file->FrameIndex();
    ASSERT_GT(index.step, 1);
    ASSERT_FALSE(index.offsets.empty());
    auto wanderer = MpegStream::Open(file, &index);  // one stream seeking back and forth
    ASSERT_TRUE(wanderer);
    for (int64_t cut : CutPoints(frames, index.step)) {
      SCOPED_TRACE(cut);
      const int64_t n = std::min<int64_t>(3000, frames - cut);
      auto fresh = MpegStream::Open(file, &index);
      ASSERT_TRUE(fresh);
      for (MpegStream* s : {wanderer.get(), fresh.get()}) {
        SCOPED_TRACE(s == fresh.get() ? "a fresh stream" : "a stream seeking back and forth");
        ASSERT_TRUE(s->Seek(cut));
        std::vector<float> part(static_cast<size_t>(n) * static_cast<size_t>(c.channels));
        ASSERT_EQ(s->Read(part.data(), n), n);
        for (size_t i = 0; i < part.size(); ++i)
          ASSERT_EQ(part[i], straight[static_cast<size_t>(cut) * static_cast<size_t>(c.channels) + i])
              << "frame " << cut + static_cast<int64_t>(i) / c.channels;
      }
    }
    ASSERT_TRUE(wanderer->Seek(frames));
    float extra[2];
    EXPECT_EQ(wanderer->Read(extra, 1), 0) << "nothing after the end";
  }
}

// A header that promises more frames than the file holds is found out by
// the scan, and the readers opened after it refuse to read in parts. One
// that promises fewer is what every decode of the file keeps to (it ends
// where the header says), so reading in parts stays exact.
TEST_F(MpegStreamTest, TheScanFindsOutAHeaderThatPromisesMoreFramesThanThereAre) {
  const fs::path path = Write("song.mp3", 2, 44100, SF_BITRATE_MODE_VARIABLE, 200000);
  const std::string bytes = *engine::ReadFileBytes(path);
  const size_t count = Mp3FrameCountOffset(bytes);
  ASSERT_NE(count, std::string::npos);
  const uint32_t frames = Mp3FrameCount(bytes, count);
  ASSERT_GT(frames, 100u);
  struct Lie {
    int32_t change;  // to the frame count
    bool exact;
  };
  for (const Lie& lie : {Lie{40, false}, Lie{1, false}, Lie{-40, true}}) {
    SCOPED_TRACE(lie.change);
    const fs::path liar = dir_ / "lying.mp3";
    ASSERT_TRUE(
        engine::WriteFileAtomic(liar, WithMp3FrameCount(bytes, count, frames + static_cast<uint32_t>(lie.change))));
    auto reader = AudioFileReader::Open(liar);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->info().exactSeek) << "its header alone looks fine";
    auto openAnother = reader->OpenerOfAnother();
    if (!lie.exact) {
      EXPECT_THROW(openAnother(nullptr), AudioFileReader::NotExact);
      EXPECT_THROW(reader->Seek(50000), AudioFileReader::NotExact);
      continue;
    }
    const std::vector<float> straight = StraightDecode(liar);
    ASSERT_EQ(static_cast<int64_t>(straight.size()), reader->info().frames * 2);
    auto other = openAnother(nullptr);
    ASSERT_TRUE(other);
    for (int64_t cut : {int64_t{77777}, reader->info().frames - 3000}) {
      std::vector<float> part(6000);
      other->Seek(cut);
      ASSERT_EQ(other->Read(part.data(), 3000), 3000);
      for (size_t i = 0; i < part.size(); ++i) ASSERT_EQ(part[i], straight[static_cast<size_t>(cut) * 2 + i]) << cut;
    }
    float extra[2];
    EXPECT_EQ(other->Read(extra, 1), 0) << "it ends where the header says";
  }
}

}  // namespace
