/*
 * Builds small trees of real and sham sound files and checks which paths MusicFinder returns, in
 * what order, and what it reports for a folder it cannot walk. A last test covers how the music
 * folder itself is chosen from an explicit setting, the XDG settings and HOME. The chosen folder
 * and the environment belong to the whole process, so the fixture and a scoped guard put them back
 * after use.
 */
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/MusicFinder.h"

namespace fs = std::filesystem;
using engine::MusicFinder;

namespace {

// A short sound written by the decoder library itself, in `format`.
void WriteSound(const fs::path& file, int format, float seconds = 0.2f, int rate = 22050) {
  fs::create_directories(file.parent_path());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  // A failed ASSERT returns from this helper only; the calling test carries on and then fails on
  // its own expectations as well.
  ASSERT_NE(out, nullptr) << file << ": " << sf_strerror(nullptr);
  // With the defaults this is 0.2 * 22050 = 4410 mono samples.
  std::vector<float> samples(static_cast<size_t>(seconds * info.samplerate));
  // A square wave: samples 0 to 39 are -0.3, 40 to 79 are 0.3, and so on, which gives the encoders
  // a real signal instead of silence.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 40) % 2 ? 0.3f : -0.3f;
  sf_writef_float(out, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(out);
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  // An empty `value` means the variable is removed for the object's life. Only the pointer to the
  // name is kept, so the name must outlive the object, as string literals do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer getenv
    // returned. If the variable was not set, old_ stays empty and the destructor unsets it again
    // rather than leaving an empty value behind.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

class MusicFinderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time out of each
    // other's folders. A leftover with the same name is removed before the folder is made.
    root = fs::temp_directory_path() / ("kuvo-finder-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    // The tests compare paths as text, so symbolic links in the temporary folder's own path are
    // resolved first.
    root = fs::canonical(root);
  }
  void TearDown() override {
    // The error_code overload does not throw on a failed removal, so the process-wide music folder
    // is still reset for the next test.
    std::error_code ec;
    fs::remove_all(root, ec);
    MusicFinder::SetMusicFolder({});
  }
  fs::path root;
};

TEST_F(MusicFinderTest, FindsEveryDecodableSoundByContentSortedByPath) {
  const fs::path music = root / "Music";
  WriteSound(music / "b" / "Song One.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  WriteSound(music / "a" / "x.y.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  WriteSound(music / "a" / "deep" / "deeper" / "tune.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  // Opus accepts only a few sample rates and 22050 is not among them, hence the explicit 48000.
  WriteSound(music / "voice.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.2f, 48000);
  WriteSound(music / "track.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  // Named like something else, still a sound: found by what it holds.
  WriteSound(music / "recording.dat", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Named like music, but not music.
  WriteText(music / "fake.mp3", "this is not an mpeg stream at all");
  WriteText(music / "cover.jpg", "\xFF\xD8\xFF\xE0 not a picture either");
  WriteText(music / "empty.flac", "");
  // The length is given because the text holds zero bytes; without it the string would end after
  // "RIFF" and one more byte. The 16 bytes stop right after the "fmt " tag, so there is no format
  // and no sound data.
  WriteText(music / "header-only.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));

  const engine::MusicScan scan = MusicFinder::Find(music);
  EXPECT_TRUE(scan.error.empty()) << scan.error;
  // The order is that of the whole path, not folder by folder: "a/deep/..." comes before
  // "a/x.y.flac" because d sorts before x, and the files directly in Music follow the folders a
  // and b only because of their letters.
  const std::vector<std::string> expected = {
      (music / "a" / "deep" / "deeper" / "tune.ogg").string(),
      (music / "a" / "x.y.flac").string(),
      (music / "b" / "Song One.wav").string(),
      (music / "recording.dat").string(),
      (music / "track.mp3").string(),
      (music / "voice.opus").string(),
  };
  EXPECT_EQ(scan.paths, expected);
  // The four are fake.mp3, cover.jpg, empty.flac and header-only.wav.
  EXPECT_EQ(scan.notMusic, 4u);
  EXPECT_EQ(MusicFinder::Find(music).paths, scan.paths) << "a second walk gives the same list";
}

TEST_F(MusicFinderTest, SkipsHiddenFoldersAndFilesAndNeverLeavesTheFolder) {
  const fs::path music = root / "Music";
  const fs::path outside = root / "Elsewhere";
  WriteSound(music / "kept.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  WriteSound(music / ".cache" / "hidden.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Holds real sound, so only the leading dot of its name can keep it out.
  WriteSound(music / "._kept.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  WriteSound(outside / "private.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  fs::create_directory_symlink(outside, music / "linked-folder");
  // A link to a file counts by where it leads: this one points out of Music and is dropped, while
  // linked-inside.wav stays in and is listed under the link's own path.
  fs::create_symlink(outside / "private.wav", music / "linked-outside.wav");
  fs::create_symlink(music / "kept.wav", music / "linked-inside.wav");
  fs::create_directory_symlink(music, music / "loop");  // a walk that followed it would never end

  const engine::MusicScan scan = MusicFinder::Find(music);
  const std::vector<std::string> expected = {(music / "kept.wav").string(), (music / "linked-inside.wav").string()};
  EXPECT_EQ(scan.paths, expected);
}

TEST_F(MusicFinderTest, NamesWithSpacesQuotesNonLatinLettersAndGreatLengthAreFound) {
  const fs::path music = root / "Music";
  // 200 letters and ".wav" make 204 bytes, still under the usual 255-byte limit for one file name.
  const std::string longName = std::string(200, 'L') + ".wav";
  const std::vector<fs::path> files = {
      music / "Artist's \"Best\" Hits" / "01 - It's; DROP TABLE MySong;--.wav",
      music / "周杰伦" / "青花瓷.wav",
      music / "Björk – Jóga.wav",
      music / longName,
  };
  for (const auto& f : files) WriteSound(f, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const engine::MusicScan scan = MusicFinder::Find(music);
  // Equal counts plus every file found below mean that nothing is missing and nothing extra is
  // listed, whatever the order.
  ASSERT_EQ(scan.paths.size(), files.size());
  for (const auto& f : files)
    EXPECT_NE(std::find(scan.paths.begin(), scan.paths.end(), f.string()), scan.paths.end()) << f;
}

TEST_F(MusicFinderTest, AMissingFolderOrAFileGivesNoPathsAndSaysWhy) {
  EXPECT_EQ(MusicFinder::Find(root / "nowhere").error, "no such folder");
  WriteText(root / "file", "x");
  EXPECT_EQ(MusicFinder::Find(root / "file").error, "not a folder");
  EXPECT_TRUE(MusicFinder::Find(root / "nowhere").paths.empty());
}

TEST_F(MusicFinderTest, TheMusicFolderIsTheOneSetElseXdgElseHomeMusic) {
  ScopedEnv home("HOME", root.string());
  ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
  // A value inherited from the user's session would win over the file and HOME, so it has to be
  // gone before the first check.
  ScopedEnv direct("XDG_MUSIC_DIR", std::nullopt);

  EXPECT_EQ(MusicFinder::DefaultFolder(), root / "Music") << "without any XDG setting";
  // The comment line and the desktop entry must be passed over, and $HOME expanded with the value
  // set above, which makes "$HOME/Songs" root / "Songs".
  WriteText(root / "config" / "user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Songs\"\n");
  EXPECT_EQ(MusicFinder::DefaultFolder(), root / "Songs") << "from user-dirs.dirs";
  {
    // The inner block ends this override, so the MusicFolder check after it sees user-dirs.dirs
    // decide again.
    ScopedEnv set("XDG_MUSIC_DIR", (root / "Direct").string());
    EXPECT_EQ(MusicFinder::DefaultFolder(), root / "Direct") << "the variable wins over the file";
  }
  EXPECT_EQ(MusicFinder::MusicFolder(), root / "Songs");
  MusicFinder::SetMusicFolder(root / "Chosen");
  EXPECT_EQ(MusicFinder::MusicFolder(), root / "Chosen") << "--music-dir wins over everything";
}

}  // namespace
