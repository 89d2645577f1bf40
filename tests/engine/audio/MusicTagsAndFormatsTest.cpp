// The player's music as players keep it: files tagged and encoded at test
// time by the ffmpeg command (AAC and ALAC in M4A, MP3 with ID3 tags and a
// cover), and hand-made hostile tags.
#include <gtest/gtest.h>

#include <thread>

#include "AudioTestFiles.h"
#include "RunProcess.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioTags.h"
#include "engine/audio/FfmpegAudio.h"
#include "engine/platform/MusicFinder.h"

namespace fs = std::filesystem;
using audiotest::TempDir;

namespace {

// ffmpeg, quiet, failing the test with its words when it fails.
void Ffmpeg(const std::string& args) {
  // An ASSERT in a helper returns from the helper alone, so the calling test is marked failed but
  // runs on; the checks after it may then fail too, for lack of the encoded file.
  const ProcessResult r = RunProcess("ffmpeg -nostdin -v error -y " + args);
  ASSERT_EQ(r.status, 0) << "ffmpeg " << args << "\n" << r.err;
}

// GoogleTest builds a new fixture for each test, so every test encodes into its own folder, and
// the folder goes when `dir` is destroyed.
class MusicFiles : public ::testing::Test {
protected:
  void SetUp() override {
    engine::InstallFfmpegAudio();
    // Three seconds of 16-bit PCM at 44100 Hz. Every length check below expects those 3 s, and the
    // lossless comparison needs a source that is already 16-bit.
    ASSERT_TRUE(audiotest::WriteSound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
                                      audiotest::StereoSine(44100, 44100 * 3)));
    Ffmpeg("-f lavfi -i color=c=orange:s=32x32 -frames:v 1 " + ShellQuote((dir / "cover.png").string()));
  }
  // Quoted for the command line only; the C++ calls take `dir / name` unquoted.
  std::string Path(const std::string& name) const { return ShellQuote((dir / name).string()); }
  TempDir dir;
};

TEST_F(MusicFiles, TagsTitleArtistAlbumLengthAndCoverAreReadFromM4aAndMp3) {
  const std::string tags = "-metadata title='Freezing Point' -metadata artist='Ada Lovetone' -metadata album='冬の歌' ";
  // The first input gives the sound and the second the picture. `-c:v copy` stores the PNG without
  // re-encoding, which the byte-for-byte cover check relies on.
  Ffmpeg("-i " + Path("source.wav") + " -i " + Path("cover.png") +
         " -map 0:a -map 1 -c:a aac -b:a 96k -c:v copy -disposition:v attached_pic " + tags + Path("aac.m4a"));
  // ID3v2.3 has no UTF-8 text encoding, so the Japanese album name arrives here in another
  // encoding than in the hand-built v2.4 tag further down.
  Ffmpeg("-i " + Path("source.wav") + " -i " + Path("cover.png") +
         " -map 0:a -map 1 -c:a libmp3lame -id3v2_version 3 -c:v copy " + tags + Path("tagged.mp3"));
  // Neither tags nor cover: an untagged file must still be readable and give its length, with the
  // title left empty.
  Ffmpeg("-i " + Path("source.wav") + " -c:a alac " + Path("alac.m4a"));
  struct Case {
    const char* file;
    const char* title;
    bool cover;
  };
  for (const Case& c : {Case{"aac.m4a", "Freezing Point", true}, Case{"tagged.mp3", "Freezing Point", true},
                        Case{"alac.m4a", "", false}}) {
    SCOPED_TRACE(c.file);
    const engine::AudioTags t = engine::ReadAudioTags(dir / c.file);
    EXPECT_TRUE(t.readable);
    EXPECT_EQ(t.title, c.title);
    if (*c.title) {
      EXPECT_EQ(t.artist, "Ada Lovetone");
      EXPECT_EQ(t.album, "冬の歌");
    }
    // Lossy encoders work in whole frames and pad the ends. An AAC frame of 1024 samples is about
    // 23 ms at 44100 Hz, so 80 ms allows for roughly three.
    EXPECT_NEAR(t.durationMs, 3000, 80);
    EXPECT_EQ(!t.cover.empty(), c.cover);
    if (c.cover) {
      EXPECT_EQ(t.coverType, "png");
      EXPECT_EQ(std::string(t.cover.begin(), t.cover.end()), audiotest::ReadBytes(dir / "cover.png"));
    }
  }
}

// AAC and ALAC are not libsndfile's: FFmpeg decodes them, at the file's own
// rate and channels, to the same samples on every decode and on any thread.
TEST_F(MusicFiles, M4aDecodesThroughFfmpegTheSameEveryTimeAndAlacLosesNothing) {
  Ffmpeg("-i " + Path("source.wav") + " -c:a aac -b:a 128k " + Path("aac.m4a"));
  Ffmpeg("-i " + Path("source.wav") + " -c:a alac " + Path("alac.m4a"));
  auto original = engine::AudioClip::Load(dir / "source.wav");
  ASSERT_TRUE(original);
  for (const char* name : {"aac.m4a", "alac.m4a"}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_TRUE(engine::MusicFinder::IsMusicFile(dir / name, &why)) << why;
    auto first = engine::AudioClip::Load(dir / name);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channels(), 2);
    EXPECT_EQ(first->frequency(), 44100);
    EXPECT_NEAR(first->length(), 3.0f, 0.05f);
    // Sized before any thread starts and never resized, so each thread writes its own element
    // through a reference that stays valid; the joins come before the first read.
    std::vector<std::shared_ptr<engine::AudioClip>> others(3);
    std::vector<std::thread> threads;
    for (auto& clip : others)
      threads.emplace_back([&clip, &name, this] { clip = engine::AudioClip::Load(dir / name); });
    for (auto& t : threads) t.join();
    for (const auto& other : others) {
      ASSERT_TRUE(other);
      // The lengths must match first: this form of std::equal takes no end for the second range
      // and would read past a shorter clip.
      ASSERT_EQ(other->samples(), first->samples());
      EXPECT_TRUE(std::equal(first->data().begin(), first->data().end(), other->data().begin()))
          << "a decode on another thread gave other samples";
    }
    // AAC is lossy, so it is compared only with its own repeated decodes; ALAC is also held
    // against the source.
    if (std::string(name) == "alac.m4a") {
      ASSERT_EQ(first->samples(), original->samples());
      EXPECT_TRUE(std::equal(first->data().begin(), first->data().end(), original->data().begin()))
          << "ALAC is lossless: the 16-bit samples come back exactly";
    }
  }
}

TEST_F(MusicFiles, AFileFfmpegCannotDecodeOrAVideoWithoutSoundIsRefusedWithAReason) {
  Ffmpeg("-f lavfi -i color=c=blue:s=32x32:d=1 -c:v mpeg4 " + Path("silent-video.mp4"));
  std::string mp4 = audiotest::ReadBytes(dir / "silent-video.mp4");
  audiotest::WriteBytes(dir / "cut.m4a",
                        "\0\0\0\x18"
                        "ftypM4A " +
                            std::string(200, '\x55'));
  struct Case {
    const char* file;
    engine::SkipReason reason;
  };
  for (const Case& c :
       {Case{"silent-video.mp4", engine::SkipReason::Unreadable}, Case{"cut.m4a", engine::SkipReason::Unreadable}}) {
    SCOPED_TRACE(c.file);
    std::string why;
    engine::SkipReason reason{};
    EXPECT_FALSE(engine::MusicFinder::IsMusicFile(dir / c.file, &why, &reason));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(reason, c.reason) << "named like sound, so it is reported unreadable";
    EXPECT_FALSE(engine::AudioClip::Load(dir / c.file));
  }
  // The same bytes under another name: the extension alone turns the reason from Unreadable to
  // NotAudio.
  fs::rename(dir / "silent-video.mp4", dir / "holiday.mov.bin");
  engine::SkipReason reason{};
  EXPECT_FALSE(engine::MusicFinder::IsMusicFile(dir / "holiday.mov.bin", nullptr, &reason));
  EXPECT_EQ(reason, engine::SkipReason::NotAudio) << "a video without sound is not audio";
}

TEST(TagText, IsCleanedOfBadUtf8AndControlsAndCutOnACharacterBoundary) {
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  };
  // The limit counts bytes. Each of the Chinese characters takes three, so 7 leaves room for two
  // (6 bytes) and 9 holds all three. A line break becomes a space, other controls vanish, and
  // malformed sequences go whole while the spaces around them stay, except at the ends, which are
  // trimmed.
  const Case cases[] = {
      {"Freezing Point", 256, "Freezing Point"},
      {"  padded \t", 256, "padded"},
      {"line\nbreak", 256, "line break"},
      {"bell\x07"
       "and\x7f"
       "del",
       256, "bellanddel"},
      {"bad \xff\xfe bytes", 256, "bad  bytes"},
      {"overlong \xc0\xaf slash", 256, "overlong  slash"},
      {"surrogate \xed\xa0\x80 half", 256, "surrogate  half"},
      {"cut \xe6\x97", 256, "cut"},
      {"c1 \xc2\x85 control", 256, "c1  control"},
      {"青花瓷", 7, "青花"},
      {"青花瓷", 9, "青花瓷"},
      {std::string(100000, 'x'), 256, std::string(256, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::CleanTagText(c.in, c.max), c.out) << c.in.substr(0, 40);
}

// An ID3v2.4 frame: id, synchsafe size, no flags, body.
std::string Id3Frame(const std::string& id, const std::string& body) {
  const uint32_t n = static_cast<uint32_t>(body.size());
  std::string f = id;
  // Synchsafe means seven bits per byte, highest first, with the top bit clear. A body of 300
  // bytes is 2 * 128 + 44, written 00 00 02 2C. Four such bytes reach just under 256 MB, enough
  // for the 50 MB picture.
  for (int shift : {21, 14, 7, 0}) f += static_cast<char>((n >> shift) & 0x7F);
  f += std::string(2, '\0');
  return f + body;
}

std::string Id3Tag(const std::string& frames) {
  const uint32_t n = static_cast<uint32_t>(frames.size());
  std::string t = "ID3";
  t += '\x04';
  // Appended as a char, because a "\0" literal would count as an empty string and shorten the
  // header.
  t += '\0';
  t += '\0';
  // The size leaves out this ten-byte header itself.
  for (int shift : {21, 14, 7, 0}) t += static_cast<char>((n >> shift) & 0x7F);
  return t + frames;
}

// A title of a megabyte, an artist of control characters, an album of broken
// UTF-8 and a 50 MB cover: the tags come out bounded and clean, the cover is
// left out, and the song is still a song.
TEST_F(MusicFiles, HostileTagsAreBoundedAndTheSongStillImportsAndDecodes) {
  // Written without an ID3v2 tag of its own, so the hand-built one put in front is the only one.
  Ffmpeg("-i " + Path("source.wav") + " -c:a libmp3lame -write_xing 1 -id3v2_version 0 " + Path("plain.mp3"));
  std::string title = "\x03";  // UTF-8
  // 262,144 characters of three bytes each, 786,432 bytes in all.
  for (int i = 0; i < 1 << 18; ++i) title += "青";
  const std::string artist = std::string("\x03") + "\x01\x02 Name\x1b[31m" + std::string(3, '\0');
  const std::string album = std::string("\x03") + "ab\xff\xc3 cd";
  // The APIC layout: text encoding, MIME type with its terminator, picture type, empty
  // description. The explicit lengths keep the zero bytes, which a plain literal would lose.
  std::string picture = std::string("\x00", 1) + "image/jpeg" + std::string("\x00\x03\x00", 3);
  picture += "\xFF\xD8\xFF\xE0";
  picture += std::string(size_t{50} << 20, '\x11');
  const std::string tag =
      Id3Tag(Id3Frame("TIT2", title) + Id3Frame("TPE1", artist) + Id3Frame("TALB", album) + Id3Frame("APIC", picture));
  audiotest::WriteBytes(dir / "hostile.mp3", tag + audiotest::ReadBytes(dir / "plain.mp3"));

  const engine::AudioTags t = engine::ReadAudioTags(dir / "hostile.mp3");
  EXPECT_TRUE(t.readable);
  // 85 characters of three bytes make 255; the 256th byte would be the first of a split character.
  EXPECT_EQ(t.title.size(), 255u) << "a megabyte of title is cut to whole characters within the limit";
  EXPECT_EQ(t.title.substr(0, 6), "青青");
  // The escape byte is dropped but the printable "[31m" after it stays; the leading space and the
  // trailing zeros are gone.
  EXPECT_EQ(t.artist, "Name[31m");
  EXPECT_EQ(t.album, "") << "text that is not UTF-8 is no text: the library falls back to the file name";
  EXPECT_TRUE(t.cover.empty());
  EXPECT_GE(t.coverBytesRefused, size_t{50} << 20);
  std::string why;
  // The sound starts only after more than 50 MB of tag, so both recognition and decoding have to
  // get past it.
  EXPECT_TRUE(engine::MusicFinder::IsMusicFile(dir / "hostile.mp3", &why)) << why;
  auto clip = engine::AudioClip::Load(dir / "hostile.mp3");
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->length(), 3.0f, 0.1f);
}

}  // namespace
