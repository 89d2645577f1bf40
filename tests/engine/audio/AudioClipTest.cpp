/*
 * Checks how AudioClip turns sound files into interleaved float samples, both through Load, which
 * decodes before it returns, and through LoadDeferred, which may put the decode off or run it in
 * the background. Most tests write a generated sine to a temporary folder, sometimes cut or patch
 * its bytes, load it and compare the samples with the source, with a straight decode or with what
 * Load gives. Others feed it broken files and sizes around the decode limit, and read the captured
 * log to see how the failure was reported. The last ones build clips from samples in memory. The
 * decode limit is static, so the tests that change it share a fixture that restores it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "AudioTestFiles.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/dsp/AudioFileReader.h"

using namespace engine;
using audiotest::TempDir;

namespace {

// One file format to write and read back; lossless decides whether samples are compared one by one
// or by loudness.
struct FormatCase {
  const char* label;
  const char* file;
  int format;
  int rate;
  bool lossless;
};

// GoogleTest finds this by overload and prints the label in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

// Opus runs at 48000 because the codec works at that rate and does not offer 44100.
const FormatCase kFormats[] = {
    {"Wav", "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, true},
    {"Flac", "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, true},
    {"OggVorbis", "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, false},
    {"Opus", "tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, false},
    {"Mp3", "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, false},
};

// Gives the root mean square of one channel over the frames from `from` up to but not including
// `to`. The range must not be empty, since its length is the divisor.
double Rms(const AudioClip& clip, int channel, int from, int to) {
  double sum = 0;
  for (int i = from; i < to; ++i) {
    // Samples are interleaved: in a stereo clip, channel 1 of frame 10 is value 10 * 2 + 1 = 21.
    const double v = clip.data()[static_cast<size_t>(i) * clip.channels() + channel];
    sum += v * v;
  }
  return std::sqrt(sum / (to - from));
}

class AudioClipFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioClipFormatTest, DecodesTheFileIntoInterleavedFloatsWithItsLayout) {
  const FormatCase& c = GetParam();
  TempDir dir;
  // Half a second: 22050 frames at 44100 Hz, 24000 at 48000 Hz.
  const int frames = c.rate / 2;
  const std::vector<float> written = audiotest::StereoSine(c.rate, frames);
  // Encoders are optional parts of libsndfile, so a build without one skips the case instead of
  // failing it.
  if (!audiotest::WriteSound(dir / c.file, c.format, 2, c.rate, written))
    GTEST_SKIP() << "this libsndfile cannot write " << c.label << " files";

  LogCapture log;
  auto clip = AudioClip::Load(dir / c.file);
  ASSERT_TRUE(clip) << (log.Lines().empty() ? "" : log.Lines().back());
  EXPECT_EQ(clip->name(), "tone");
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), c.rate);
  // samples() counts frames, while data() holds one value per channel for each of them.
  EXPECT_EQ(clip->data().size(), static_cast<size_t>(clip->samples()) * 2);
  EXPECT_FLOAT_EQ(clip->length(), static_cast<float>(static_cast<double>(clip->samples()) / c.rate));

  if (c.lossless) {
    ASSERT_EQ(clip->samples(), frames);
    // The tolerance is one step of 16-bit PCM, the most that rounding to the file's format should
    // cost.
    for (size_t i = 0; i < written.size(); ++i) ASSERT_NEAR(clip->data()[i], written[i], 1.0 / 32768) << i;
  } else {
    // Codecs add priming and padding; the tone itself must survive.
    EXPECT_NEAR(clip->samples(), frames, 2048);
    // The middle half keeps clear of the padding at both ends. For 22050 frames it runs from 5512
    // to 16537.
    const int from = clip->samples() / 4, to = clip->samples() * 3 / 4;
    // A sine of amplitude A has a root mean square of A / √2, so the left channel should give
    // about 0.354 and the right about 0.177. The different levels also show up swapped channels.
    EXPECT_NEAR(Rms(*clip, 0, from, to), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(Rms(*clip, 1, from, to), 0.25 / std::sqrt(2.0), 0.03);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioClipFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// A 44-byte canonical WAV header for 16-bit PCM.
std::string WavHeader(int channels, int rate, uint32_t dataBytes) {
  // WAV numbers are stored low byte first: 44100 is 0xAC44 and becomes 44 AC 00 00.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // Bytes in one frame, at two per sample: 4 for stereo. With zero channels it is 0, which the
  // ZeroChannels case relies on.
  const uint16_t blockAlign = static_cast<uint16_t>(channels * 2);
  // The RIFF size leaves out its own 8 bytes, so it is 44 - 8 = 36 plus the data. The byte rate is
  // rate times frame size, 176400 for 44100 Hz stereo. Nothing is validated and no samples are
  // added, so callers can build headers that make no sense or promise data that is absent.
  return "RIFF" + u32(36 + dataBytes) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(static_cast<uint16_t>(channels)) +
         u32(static_cast<uint32_t>(rate)) + u32(static_cast<uint32_t>(rate) * blockAlign) + u16(blockAlign) + u16(16) +
         "data" + u32(dataBytes);
}

// One file that must not load. The functions in the table capture nothing, which lets them be
// stored as plain function pointers.
struct BadFileCase {
  const char* label;
  // Makes the file (or not) in `dir` and returns its path.
  std::filesystem::path (*make)(const TempDir& dir);
  const char* reason;  // a fragment of the log line
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.label; }

const BadFileCase kBadFiles[] = {
    {"Missing", [](const TempDir& d) { return d / "absent.wav"; }, "no such file"},
    {"Empty",
     [](const TempDir& d) {
       audiotest::WriteBytes(d / "empty.wav", "");
       return d / "empty.wav";
     },
     "empty"},
    {"GarbageBytes",
     [](const TempDir& d) {
       std::string bytes;
       // A fixed formula gives the same noise on each run: the first bytes are 13 and 252.
       for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
       audiotest::WriteBytes(d / "noise.ogg", bytes);
       return d / "noise.ogg";
     },
     "not a readable audio file"},
    {"TruncatedHeader",
     [](const TempDir& d) {
       // Twenty bytes end right after the size of the "fmt " chunk, before the channel count and
       // rate.
       audiotest::WriteBytes(d / "cut.wav", WavHeader(2, 44100, 1000).substr(0, 20));
       return d / "cut.wav";
     },
     "not a readable audio file"},
    {"TextFile",
     [](const TempDir& d) {
       // The extension promises an MP3, but the content has to decide.
       audiotest::WriteBytes(d / "notes.mp3", "These are the lyrics, not the song.\nLa la la.\n");
       return d / "notes.mp3";
     },
     "not a readable audio file"},
    {"ZeroChannels",
     [](const TempDir& d) {
       // The 400 bytes of data match the header, so the channel count is what is wrong with this
       // file; the next case does the same with the rate.
       audiotest::WriteBytes(d / "mute.wav", WavHeader(0, 44100, 400) + std::string(400, '\0'));
       return d / "mute.wav";
     },
     "cannot load"},
    {"ZeroHertz",
     [](const TempDir& d) {
       audiotest::WriteBytes(d / "still.wav", WavHeader(2, 0, 400) + std::string(400, '\0'));
       return d / "still.wav";
     },
     "cannot load"},
    {"HeaderWithoutFrames",
     [](const TempDir& d) {
       // The header is well formed, but a sound of no frames gives no clip.
       audiotest::WriteBytes(d / "hollow.wav", WavHeader(2, 44100, 0));
       return d / "hollow.wav";
     },
     "cannot load"},
    {"Folder",
     [](const TempDir& d) {
       // A folder can carry the name of a sound file, so the extension does not show that there is
       // a file to open.
       std::filesystem::create_directory(d / "album.flac");
       return d / "album.flac";
     },
     "folder"},
};

class AudioClipBadFileTest : public ::testing::TestWithParam<BadFileCase> {};

// A failed load returns null and logs exactly one error, which names both the path and the reason.
TEST_P(AudioClipBadFileTest, GivesNoClipAndOneErrorLineNamingTheFile) {
  TempDir dir;
  const std::filesystem::path path = GetParam().make(dir);
  LogCapture log;
  EXPECT_EQ(AudioClip::Load(path), nullptr);
  const auto entries = log.Entries();
  // Must stop the test on failure, because the lines below index the first entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  EXPECT_NE(entries[0].text.find(path.string()), std::string::npos) << entries[0].text;
  EXPECT_NE(entries[0].text.find(GetParam().reason), std::string::npos) << entries[0].text;
}

INSTANTIATE_TEST_SUITE_P(BadFiles, AudioClipBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// Long compressed files are decoded in parts on several cores; the clip
// holds exactly what one front-to-back decode gives, also when the file is
// cut short of the length its header promises.
TEST(AudioClipLoad, ACompressedSongDecodedOnEveryCoreIsTheStraightDecode) {
  TempDir dir;
  for (const FormatCase& c : kFormats) {
    if (std::string(c.label) == "Wav") continue;
    SCOPED_TRACE(c.label);
    // Seven seconds, 308,700 frames at 44100 Hz.
    const int n = c.rate * 7;
    std::vector<float> song = audiotest::StereoSine(c.rate, n);
    // Even positions are the left channel, and i / 2 is the frame. Frames 0 to 2999 of each 20000
    // keep their level and the others drop to a fifth; the right channel is untouched.
    for (size_t i = 0; i < song.size(); i += 2) song[i] *= (i / 2) % 20000 < 3000 ? 1.0f : 0.2f;  // some loud stretches
    ASSERT_TRUE(audiotest::WriteSound(dir / c.file, c.format, 2, c.rate, song));
    const std::string bytes = audiotest::ReadBytes(dir / c.file);
    const std::filesystem::path cut = dir / (std::string("cut-") + c.file);
    // The header stays and the last quarter of the bytes goes, so the file promises more than it
    // holds.
    audiotest::WriteBytes(cut, bytes.substr(0, bytes.size() * 3 / 4));
    for (const std::filesystem::path& path : {dir / c.file, cut}) {
      SCOPED_TRACE(path.filename().string());
      auto straight = dsp::AudioFileReader::Open(path, nullptr, dsp::AudioFileReader::Mode::Straight);
      ASSERT_TRUE(straight);
      // Leaves room for 20000 frames beyond the song, since codecs may add padding; the next line
      // shrinks the buffer to the frames actually read.
      std::vector<float> expected(static_cast<size_t>(n + 20000) * 2);
      expected.resize(static_cast<size_t>(straight->Read(expected.data(), n + 20000)) * 2);
      LogCapture quiet;
      auto clip = AudioClip::Load(path);
      ASSERT_TRUE(clip);
      ASSERT_EQ(clip->data().size(), expected.size());
      // Exact equality, without a tolerance: a join between separately decoded parts may not
      // change a single value.
      for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(clip->data()[i], expected[i]) << "value " << i;
    }
  }
}

// A deferred clip knows its layout and length from the header at once and
// has, once decoded, the samples Load gives; formats whose header length is
// only an estimate or approximate are decoded at once.
TEST(AudioClipLoad, ADeferredClipDecodesOnFirstUseOrInTheBackgroundToWhatLoadGives) {
  TempDir dir;
  const std::vector<float> song = audiotest::StereoSine(44100, 44100 * 2);
  ASSERT_TRUE(audiotest::WriteSound(dir / "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, song));
  ASSERT_TRUE(audiotest::WriteSound(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, song));
  ASSERT_TRUE(audiotest::WriteSound(dir / "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 48000,
                                    audiotest::StereoSine(48000, 48000)));
  // MPEG-2 layer III: read front to back only, its length not vouched for.
  ASSERT_TRUE(audiotest::WriteSound(dir / "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 22050,
                                    audiotest::StereoSine(22050, 22050 * 2)));
  for (const char* name : {"a.ogg", "a.wav", "a.opus", "a.mp3"}) {
    SCOPED_TRACE(name);
    auto whole = AudioClip::Load(dir / name);
    ASSERT_TRUE(whole);
    // The MP3 is the one file here that LoadDeferred decodes before it returns.
    const bool putOff = std::string(name) != "a.mp3";
    for (AudioClip::Decode when : {AudioClip::Decode::OnFirstUse, AudioClip::Decode::InBackground}) {
      auto clip = AudioClip::LoadDeferred(dir / name, when);
      ASSERT_TRUE(clip);
      // Checked for first use only: a background decode may or may not have finished by now, so
      // either answer would be right.
      if (when == AudioClip::Decode::OnFirstUse) {
        EXPECT_EQ(clip->decoded(), !putOff);
      }
      EXPECT_EQ(clip->name(), "a");
      EXPECT_EQ(clip->channels(), 2);
      EXPECT_EQ(clip->frequency(), whole->frequency());
      // Layout and length are compared before the samples are touched, so for a clip put off to
      // its first use they come from the header.
      EXPECT_EQ(clip->samples(), whole->samples());
      EXPECT_EQ(clip->length(), whole->length());
      std::vector<float> some(20);
      // Asks for 10 stereo frames from frame 1000. It returns with the whole clip decoded, not
      // just the part asked for.
      ASSERT_TRUE(clip->GetData(some, 1000));
      EXPECT_TRUE(clip->decoded());
      ASSERT_EQ(clip->data().size(), whole->data().size());
      // This form of std::equal takes no end for the second range, so the size check before it
      // must stop the test on a mismatch.
      EXPECT_TRUE(std::equal(clip->data().begin(), clip->data().end(), whole->data().begin()));
    }
  }
  // Dropped while its decode runs: the decode finishes first.
  for (int i = 0; i < 3; ++i) AudioClip::LoadDeferred(dir / "a.ogg", AudioClip::Decode::InBackground).reset();
}

// A clip decoding in the background hands voices the song from its start
// as the decode goes: what they can read is always a beginning of what Load
// gives, and in the end all of it. One put off to its first use decodes on
// the first look.
TEST(AudioClipLoad, ABackgroundDecodeHandsVoicesTheSongFromItsStartAsItGoes) {
  TempDir dir;
  // Twenty seconds, 1,764,000 values, to give the loop a chance to see the decode part way.
  ASSERT_TRUE(audiotest::WriteSound(dir / "song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100,
                                    audiotest::StereoSine(44100, 44100 * 20)));
  auto whole = AudioClip::Load(dir / "song.ogg");
  ASSERT_TRUE(whole);
  auto clip = AudioClip::LoadDeferred(dir / "song.ogg", AudioClip::Decode::InBackground);
  ASSERT_TRUE(clip);
  size_t seen = 0;
  for (;;) {
    // Must be read before the span. The other way round, a decode that ended between the two calls
    // would end the loop with a partial span still in `seen`.
    const bool finished = clip->decoded();
    const std::span<const float> sofar = clip->decodedSoFar();
    ASSERT_GE(sofar.size(), seen) << "it only grows";
    ASSERT_LE(sofar.size(), whole->data().size());
    ASSERT_EQ(sofar.size() % 2, 0u) << "whole frames";
    // Compares a sample of the newly arrived values, starting where the last pass stopped. The odd
    // step alternates between the channels, and the full comparison follows after the loop.
    for (size_t i = seen; i < sofar.size(); i += 997) ASSERT_EQ(sofar[i], whole->data()[i]) << i;
    seen = sofar.size();
    if (finished) break;
  }
  ASSERT_EQ(seen, whole->data().size());
  EXPECT_TRUE(std::equal(clip->data().begin(), clip->data().end(), whole->data().begin()));

  auto later = AudioClip::LoadDeferred(dir / "song.ogg", AudioClip::Decode::OnFirstUse);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->decoded());
  // The size is already complete on the first call: with no background decode to follow, asking
  // for what is there decodes the whole song.
  EXPECT_EQ(later->decodedSoFar().size(), whole->data().size());
  EXPECT_TRUE(later->decoded());
}

// The deferred clip has already announced 8000 frames from the header, so it keeps that length and
// fills the missing end with silence. Load, in contrast, gives a shorter clip for such a file.
TEST(AudioClipLoad, ADeferredClipOfAFileCutShortIsPaddedToItsHeaderAndWarns) {
  TempDir dir;
  ASSERT_TRUE(audiotest::WriteSound(dir / "song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000,
                                    audiotest::StereoSine(8000, 8000)));
  const std::string whole = audiotest::ReadBytes(dir / "song.flac");
  audiotest::WriteBytes(dir / "song.flac", whole.substr(0, whole.size() * 3 / 4));
  LogCapture log;
  auto clip = AudioClip::LoadDeferred(dir / "song.flac", AudioClip::Decode::OnFirstUse);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 8000);
  // Asking for the data runs the decode, so the warning can be expected in the log only after
  // this.
  ASSERT_EQ(clip->data().size(), 8000u * 2);
  EXPECT_EQ(clip->data().back(), 0.0f);
  EXPECT_TRUE(log.Contains("of the 8000 frames its header gives")) << testing::PrintToString(log.Lines());
}

TEST(AudioClipLoad, KeepsTheFramesLeftInATruncatedWav) {
  TempDir dir;
  ASSERT_TRUE(audiotest::WriteSound(dir / "song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000,
                                    audiotest::StereoSine(8000, 1000)));
  const std::string whole = audiotest::ReadBytes(dir / "song.wav");
  // A 16-bit stereo frame takes 4 bytes, so 1600 bytes go from the end and 600 of the 1000 frames
  // remain.
  audiotest::WriteBytes(dir / "song.wav", whole.substr(0, whole.size() - 400 * 4));  // drop 400 frames

  auto clip = AudioClip::Load(dir / "song.wav");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 600);
}

TEST(AudioClipLoad, KeepsTheDecodableFramesOfATruncatedFlacAndWarns) {
  TempDir dir;
  ASSERT_TRUE(audiotest::WriteSound(dir / "song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000,
                                    audiotest::StereoSine(8000, 8000)));
  const std::string whole = audiotest::ReadBytes(dir / "song.flac");
  audiotest::WriteBytes(dir / "song.flac", whole.substr(0, whole.size() * 3 / 4));

  LogCapture log;
  auto clip = AudioClip::Load(dir / "song.flac");
  ASSERT_TRUE(clip) << testing::PrintToString(log.Lines());
  // No exact count is expected: FLAC is decoded in blocks, and a block that is cut through is lost
  // as a whole.
  EXPECT_GT(clip->samples(), 0);
  EXPECT_LT(clip->samples(), 8000);
  // The loss is reported once and as a warning, because the clip is still usable.
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries()[0].level, LogLevel::Warning);
  EXPECT_TRUE(log.Contains("shorter than its header says")) << testing::PrintToString(log.Lines());
}

// The limit is static, so it goes back to its default even when a test stops early at a failed
// assertion.
class AudioClipLimitTest : public ::testing::Test {
protected:
  void TearDown() override { AudioClip::SetMaxDecodedValues(AudioClip::kDefaultMaxDecodedValues); }
};

TEST_F(AudioClipLimitTest, RefusesAFileLongerThanTheDecodeLimit) {
  TempDir dir;
  // 5000 stereo frames are 10000 values, well over the limit of 4000 set below. The limit counts
  // values, not frames.
  ASSERT_TRUE(audiotest::WriteSound(dir / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000,
                                    audiotest::StereoSine(8000, 5000)));
  AudioClip::SetMaxDecodedValues(4000);  // 2000 stereo frames
  LogCapture log;
  EXPECT_EQ(AudioClip::Load(dir / "long.flac"), nullptr);
  EXPECT_TRUE(log.Contains("decode limit of 4000 values")) << testing::PrintToString(log.Lines());
}

TEST_F(AudioClipLimitTest, AcceptsAFileExactlyAtTheLimit) {
  TempDir dir;
  // 2000 stereo frames are exactly 4000 values: the limit itself is still allowed.
  ASSERT_TRUE(audiotest::WriteSound(dir / "fit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000,
                                    audiotest::StereoSine(8000, 2000)));
  AudioClip::SetMaxDecodedValues(4000);
  auto clip = AudioClip::Load(dir / "fit.wav");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 2000);
}

TEST(AudioClipLoad, DecodesAnMp3WithoutItsLengthHeader) {
  // Constant-bitrate MP3s from older encoders carry no Info/Xing frame; the
  // length is then only an estimate, and the whole stream must still decode.
  TempDir dir;
  if (!audiotest::WriteSound(dir / "full.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100,
                             audiotest::StereoSine(44100, 44100), SF_BITRATE_MODE_CONSTANT))
    GTEST_SKIP() << "this libsndfile cannot write MP3 files";
  const std::string bytes = audiotest::ReadBytes(dir / "full.mp3");
  // Makes sure the encoder wrote the length header; without one, cutting it off would prove
  // nothing.
  const size_t info = bytes.find("Info");
  ASSERT_NE(info, std::string::npos);
  // FF FB opens an MPEG-1 layer III frame without a checksum. Starting at offset 4 skips the first
  // frame's own header, so the match is the next frame.
  const size_t secondFrame = bytes.find("\xFF\xFB", 4);  // the Info frame is the first one
  ASSERT_NE(secondFrame, std::string::npos);
  audiotest::WriteBytes(dir / "bare.mp3", bytes.substr(secondFrame));

  LogCapture log;
  auto clip = AudioClip::Load(dir / "bare.mp3");
  ASSERT_TRUE(clip) << testing::PrintToString(log.Lines());
  // The whole second must be there, plus at most four MP3 frames of 1152 samples for priming and
  // padding: between 44100 and 48708.
  EXPECT_GE(clip->samples(), 44100);
  EXPECT_LE(clip->samples(), 44100 + 4 * 1152);
  // An estimated length that turns out wrong is normal for such a file and must not be logged as
  // damage.
  EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Lines());
}

TEST(AudioClipData, GetDataCopiesFromAFrameOffsetAndLeavesValuesPastTheEndAlone) {
  auto clip = AudioClip::Create("ramp", 2, 100, {0, 1, 2, 3, 4, 5, 6, 7});  // 4 frames
  ASSERT_TRUE(clip);
  std::vector<float> out(6, -1.0f);
  // The offset counts frames, so 2 starts at value 4. Four values are left for six places, and the
  // last two keep their -1.
  EXPECT_TRUE(clip->GetData(out, 2));
  EXPECT_EQ(out, (std::vector<float>{4, 5, 6, 7, -1, -1}));
  // The clip has frames 0 to 3, so an offset of 4 is already past the end and is refused like a
  // negative one.
  EXPECT_FALSE(clip->GetData(out, 4));
  EXPECT_FALSE(clip->GetData(out, -1));
}

TEST(AudioClipData, CreateDescribesTheSamplesItIsGiven) {
  auto clip = AudioClip::Create("beep", 1, 8000, std::vector<float>(4000, 0.5f));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "beep");
  EXPECT_EQ(clip->samples(), 4000);
  // 4000 frames at 8000 Hz last half a second.
  EXPECT_FLOAT_EQ(clip->length(), 0.5f);
}

TEST(AudioClipData, CreateRefusesLayoutsThatDoNotDescribeSound) {
  struct Case {
    int channels, frequency;
    size_t values;
  } cases[] = {{0, 8000, 8}, {2, 0, 8}, {2, 8000, 7}, {-1, 8000, 8}};
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(AudioClip::Create("x", c.channels, c.frequency, std::vector<float>(c.values)), nullptr)
        << c.channels << " ch, " << c.frequency << " Hz, " << c.values << " values";
    // Each refusal logs one entry, so the caller gets a null clip and a single message about it.
    EXPECT_EQ(log.Entries().size(), 1u);
  }
}

}  // namespace
