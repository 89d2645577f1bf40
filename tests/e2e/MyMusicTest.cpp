// The player's own music, end to end: a music folder in the formats players
// keep, made from the game's generated songs by the sound library's own
// encoders, with a few files that are not what they claim, imported by the
// game and then every imported song played by the bot.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <vector>

#include "E2eFiles.h"
#include "RunProcess.h"
#include "XvfbDisplay.h"

namespace fs = std::filesystem;

namespace {

// Decodes `from` and writes it as `format`, resampled (linearly) to `rate`
// when the format needs another rate than the song's.
void Convert(const fs::path& from, const fs::path& to, int format, int rate = 0) {
  // libsndfile wants the format field zero when opening for reading, hence the empty braces.
  SF_INFO in{};
  SNDFILE* src = sf_open(from.c_str(), SFM_READ, &in);
  // An assertion here leaves only Convert; the calling test goes on and fails later on the missing
  // song.
  ASSERT_NE(src, nullptr) << from;
  std::vector<float> pcm(static_cast<size_t>(in.frames * in.channels));
  const sf_count_t got = sf_readf_float(src, pcm.data(), in.frames);
  sf_close(src);
  // Keeps only the frames that were really decoded, in case the file announced more than it
  // delivered.
  pcm.resize(static_cast<size_t>(got * in.channels));
  if (rate && rate != in.samplerate) {
    // Source frames per output frame. From 44100 to 48000 Hz it is 0.91875, so 44100 frames become
    // 48000, and output frame 3 lies at 2.75625: about a quarter of frame 2 and three quarters of
    // frame 3.
    const double step = static_cast<double>(in.samplerate) / rate;
    const size_t frames = static_cast<size_t>(static_cast<double>(got) / step);
    std::vector<float> out(frames * static_cast<size_t>(in.channels));
    for (size_t f = 0; f < frames; ++f) {
      const double pos = static_cast<double>(f) * step;
      const size_t i = static_cast<size_t>(pos);
      // When the rate goes up, the last positions fall behind the last source frame: at 44100 to
      // 48000 Hz, output frame 47999 lies at 44099.08, whose right neighbour 44100 does not exist.
      // The clamp repeats the last frame there.
      const size_t j = std::min(i + 1, static_cast<size_t>(got - 1));
      const float t = static_cast<float>(pos - static_cast<double>(i));
      for (int c = 0; c < in.channels; ++c)
        out[f * in.channels + c] = pcm[i * in.channels + c] * (1 - t) + pcm[j * in.channels + c] * t;
    }
    pcm = std::move(out);
    // The output header below takes its rate from here; without this the resampled song would play
    // at the wrong speed.
    in.samplerate = rate;
  }
  // Lets the tests name folders that do not exist yet, the music folder itself included.
  fs::create_directories(to.parent_path());
  SF_INFO outInfo{};
  outInfo.samplerate = in.samplerate;
  outInfo.channels = in.channels;
  outInfo.format = format;
  SNDFILE* dst = sf_open(to.c_str(), SFM_WRITE, &outInfo);
  // With no handle to ask, a null argument makes libsndfile report why the last open failed.
  ASSERT_NE(dst, nullptr) << to << ": " << sf_strerror(nullptr);
  // The count is in frames, not samples, so the interleaved size is divided by the channels.
  sf_writef_float(dst, pcm.data(), static_cast<sf_count_t>(pcm.size() / in.channels));
  // Closing lets the encoder write its remaining data and complete the header; before it the file
  // is not a whole song.
  sf_close(dst);
}

// A WAV of ten hours of silence (8 kHz, 8-bit mono), written sparse: the
// header tells the length, the disk holds almost nothing.
void WriteTenHourWav(const fs::path& file) {
  // 288,000,000 bytes, one per sample, which fits the 32-bit sizes of a WAV header.
  const uint32_t rate = 8000, dataBytes = rate * 36000;
  std::ofstream out(file, std::ios::binary);
  // Writes the number as it lies in memory; WAV is little-endian, so this counts on a
  // little-endian host.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The RIFF size counts what follows it: the whole file of 44 + dataBytes less the first 8 bytes.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  // The format chunk: 16 bytes long, PCM, one channel, the sample rate, bytes per second (the same
  // number, as a frame is one byte), bytes per frame, bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate);
  u16(1);
  u16(8);
  out.write("data", 4);
  u32(dataBytes);
  out.close();
  // 44 is the header written above: 12 bytes of RIFF and WAVE, 24 of format chunk, 8 of data chunk
  // head. The size must match what the header promises.
  fs::resize_file(file, 44 + static_cast<uintmax_t>(dataBytes));
}

// A file that cannot be opened gives an empty string, not a failure.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One song as the import prints it. The members stand in the order ParseImport fills them, so a
// new or moved one must be matched there.
struct Imported {
  // The number that --song takes and that names the song's analysis file, as in 4_p.
  int id;
  std::string name;
  std::string path;
  std::string artist;
  std::string album;
  double duration = 0;
  // The path of the stored picture, or "none".
  std::string cover;
  // "ok", or "missing" when the library still knows the song but its file is gone.
  std::string state;
};

// Picks the song rows out of the game's output and passes over other lines. A row whose format has
// changed is therefore dropped silently, and it is the callers' count checks that notice.
std::vector<Imported> ParseImport(const std::string& out) {
  std::vector<Imported> rows;
  // The keys between the groups mark where each field ends, so names and paths may contain spaces
  // and quotes. The pattern is built once and shared by later calls.
  static const std::regex line(
      R"(my: id=(\d+) name=(.*) title=(.*) artist=(.*) album=(.*) duration=(\S+) cover=(.*) state=(\S+) path=(.*))");
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) {
      EXPECT_EQ(m[2], m[3]) << "the library's name is the title";
      // The path is the ninth group but the third member. stoi and stod throw on text they cannot
      // convert, which also fails the test.
      rows.push_back({std::stoi(m[1]), m[2], m[9], m[4], m[5], std::stod(m[6]), m[7], m[8]});
    }
  }
  return rows;
}

// One file the import looked at and turned down, with its one-word reason.
struct Skipped {
  std::string path;
  std::string reason;
};

// Works like ParseImport. The path group is greedy, so it runs up to the last " reason=" in the
// line.
std::vector<Skipped> ParseSkipped(const std::string& out) {
  std::vector<Skipped> rows;
  static const std::regex line(R"(skipped: path=(.*) reason=(\S+))");
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) rows.push_back({m[1], m[2]});
  }
  return rows;
}

// Gives each test its own data folder and a music folder in a separate temporary tree. The game
// runs as a new process each time, so the library passes from one run to the next only through the
// data folder.
class MyMusic : public ::testing::Test {
protected:
  void SetUp() override {
    data = MakeTempDir("kuvo-e2e-my-data-");
    // Only the parent exists after this; the tests make Music themselves, by Convert or by
    // create_directories.
    music = fs::path(MakeTempDir("kuvo-e2e-my-music-")) / "Music";
  }
  void TearDown() override {
    fs::remove_all(data);
    // The temporary folder is the parent; removing music alone would leave it behind.
    fs::remove_all(music.parent_path());
  }
  ProcessResult Kuvo(const std::string& args) {
    return RunProcess(kKuvo + " --headless --data-dir " + ShellQuote(data) + " " + args);
  }
  // Passes the grant on the command line, so the import needs no permission answered. Tests run it
  // before --song, since that is where the ids come from.
  ProcessResult Import() { return Kuvo("--music-dir " + ShellQuote(music.string()) + " --grant-music --import"); }
  std::string data;
  fs::path music;
};

TEST_F(MyMusic, ACollectionInSeveralFormatsImportsAndEverySongPlaysToS) {
  // The collection, as a player might keep it.
  Convert(kSongs / "FirstSteps.ogg", music / "Pop" / "First Steps.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  // Non-ASCII folder and quotes in the name: the path has to come through the shell-free import
  // and its printed row unchanged.
  Convert(kSongs / "PixelHeart.ogg", music / "芯片音乐" / "Pixel \"Heart\".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  Convert(kSongs / "NeonRunner.ogg", music / "Neon Runner's Theme.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Opus takes only a few sample rates, 48000 among them, so this song alone is resampled.
  Convert(kSongs / "LazyAfternoon.ogg", music / "Lazy.Afternoon.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000);
  fs::create_directories(music / "House");
  fs::copy_file(kSongs / "CityLights.ogg", music / "House" / "City Lights.ogg");
  // Files that are not what they claim, or hidden.
  std::ofstream(music / "lyrics.mp3") << "la la la, not a song";
  // Opening the stream is enough to create a file of zero bytes.
  std::ofstream(music / "empty.flac");
  fs::create_directories(music / ".trash");
  // A perfectly good song, so only its hidden folder can keep it out. It must not be reported as
  // skipped either: the count below is two.
  fs::copy_file(kSongs / "CityLights.ogg", music / ".trash" / "old.ogg");

  ProcessResult import = Import();
  ASSERT_EQ(import.status, 0) << import.err;
  const std::vector<Imported> rows = ParseImport(import.out);
  // In path order, which the ids follow; the Chinese folder comes last because its UTF-8 bytes are
  // above ASCII. The root is made canonical to match the printed paths even where the temporary
  // folder is reached through a link.
  const std::vector<std::string> expectedPaths = {
      (fs::canonical(music) / "House" / "City Lights.ogg").string(),
      (fs::canonical(music) / "Lazy.Afternoon.opus").string(),
      (fs::canonical(music) / "Neon Runner's Theme.wav").string(),
      (fs::canonical(music) / "Pop" / "First Steps.mp3").string(),
      (fs::canonical(music) / "芯片音乐" / "Pixel \"Heart\".flac").string(),
  };
  // Fatal, because the loop and the checks below index both lists.
  ASSERT_EQ(rows.size(), expectedPaths.size()) << import.out;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, static_cast<int>(i + 1));
    EXPECT_EQ(rows[i].path, expectedPaths[i]);
  }
  EXPECT_EQ(rows[1].name, "Lazy") << "without a title tag the name ends at the first dot";
  EXPECT_EQ(rows[4].name, "Pixel \"Heart\"");
  for (const Imported& row : rows) EXPECT_GT(row.duration, 10.0) << row.path << ": the length is read too";
  const std::vector<Skipped> skipped = ParseSkipped(import.out);
  ASSERT_EQ(skipped.size(), 2u) << import.out;
  EXPECT_EQ(skipped[0].path, (fs::canonical(music) / "empty.flac").string());
  EXPECT_EQ(skipped[0].reason, "unreadable");
  EXPECT_EQ(skipped[1].path, (fs::canonical(music) / "lyrics.mp3").string());
  EXPECT_EQ(skipped[1].reason, "unreadable");

  for (const Imported& row : rows) {
    SCOPED_TRACE(row.path);
    ProcessResult play = Kuvo("--song " + std::to_string(row.id) + " --mode my --autoplay");
    ASSERT_EQ(play.status, 0) << play.err;
    // The bot must finish with the top grade and seven lives, so an analysis it cannot play
    // through shows up here.
    EXPECT_NE(play.out.find("result: song=" + std::to_string(row.id) + " grade=S lives=7"), std::string::npos)
        << play.out;
    EXPECT_NE(play.err.find("Not Have The SoneDate :" + std::to_string(row.id) + "_p"), std::string::npos)
        << "the first play analyses the song";
    EXPECT_TRUE(fs::exists(fs::path(data) / "myprocess" / (std::to_string(row.id) + "_p")));
  }

  // A later play reuses the analysis: the file is read, not written again.
  const fs::path analysis = fs::path(data) / "myprocess" / "4_p";
  // Song 4 is First Steps.mp3, fourth in path order. The time is taken before the replay so that a
  // rewrite would show.
  const auto writtenAt = fs::last_write_time(analysis);
  ProcessResult again = Kuvo("--song 4 --mode my --autoplay");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("Reder The SoneDate :4_p"), std::string::npos);
  // Two signs of reuse: no line about writing in the log, and an unchanged file time.
  EXPECT_EQ(again.err.find("Write The SoneDate"), std::string::npos) << again.err;
  EXPECT_EQ(fs::last_write_time(analysis), writtenAt);
  EXPECT_NE(again.out.find("grade=S"), std::string::npos);
}

// Songs as a player's library holds them: AAC in M4A tagged with a cover,
// ALAC untagged, an MP3 tagged by another program; they import under their
// titles, with artist, length and the cover kept as a file of the library,
// and the M4A plays (decoded by FFmpeg) to the same analysis every time.
TEST_F(MyMusic, TaggedM4aAndMp3ImportUnderTheirTitlesWithCoversAndPlay) {
  // Needed here because ffmpeg, unlike Convert, does not make the folder it writes into.
  fs::create_directories(music);
  // An assertion inside a lambda returns from the lambda only; the test continues after a failed
  // conversion.
  auto ffmpeg = [](const std::string& args) {
    const ProcessResult r = RunProcess("ffmpeg -nostdin -v error -y " + args);
    ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
  };
  const std::string src = ShellQuote((kSongs / "FirstSteps.ogg").string());
  const std::string cover = ShellQuote((fs::path(data) / "cover.png").string());
  // A single red frame serves as the cover. It lies in the data folder, outside the music folder
  // that is imported.
  ffmpeg("-f lavfi -i color=c=red:s=48x48 -frames:v 1 " + cover);
  // Takes only the sound from the song and the picture from the second input. The picture is
  // copied, not re-encoded, and marked as attached so that it counts as a cover and not as a video
  // track.
  ffmpeg("-i " + src + " -i " + cover +
         " -map 0:a -map 1 -c:a aac -b:a 96k -c:v copy -disposition:v attached_pic -metadata title='Freezing Point' "
         "-metadata artist='Ada Lovetone' -metadata album='Cold' " +
         ShellQuote((music / "freezingpoint.m4a").string()));
  ffmpeg("-i " + ShellQuote((kSongs / "PixelHeart.ogg").string()) + " -c:a alac " +
         ShellQuote((music / "pixel heart.m4a").string()));
  ffmpeg("-i " + ShellQuote((kSongs / "CityLights.ogg").string()) +
         " -c:a libmp3lame -id3v2_version 3 -metadata title='城市之光' -metadata artist='Neon' " +
         ShellQuote((music / "track03.mp3").string()));
  // Turned down as not-audio, whereas the text file named lyrics.mp3 in the test above is
  // unreadable: the two reasons are distinct.
  std::ofstream(music / "notes.docx") << "not music";

  ProcessResult import = Import();
  ASSERT_EQ(import.status, 0) << import.err;
  const auto rows = ParseImport(import.out);
  ASSERT_EQ(rows.size(), 3u) << import.out;
  EXPECT_EQ(rows[0].name, "Freezing Point");
  EXPECT_EQ(rows[0].artist, "Ada Lovetone");
  EXPECT_EQ(rows[0].album, "Cold");
  // The second of tolerance leaves room for the padding that AAC encoding adds.
  EXPECT_NEAR(rows[0].duration, 64.0, 1.0);
  // Fatal, since the next checks use the value as a path.
  ASSERT_NE(rows[0].cover, "none");
  EXPECT_EQ(fs::path(rows[0].cover).parent_path(), fs::path(data) / "mycover");
  // The first four bytes of the PNG signature: the picture went into the M4A as PNG and comes out
  // as PNG.
  EXPECT_EQ(ReadWhole(rows[0].cover).substr(0, 4), "\x89PNG") << "the cover is kept as a picture of the library";
  EXPECT_EQ(rows[1].name, "pixel heart") << "no title tag: the file name";
  EXPECT_EQ(rows[1].cover, "none");
  EXPECT_EQ(rows[2].name, "城市之光");
  EXPECT_EQ(rows[2].artist, "Neon");
  const auto skipped = ParseSkipped(import.out);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].reason, "not-audio");

  ProcessResult play = Kuvo("--song 1 --mode my --autoplay");
  ASSERT_EQ(play.status, 0) << play.err;
  EXPECT_NE(play.out.find("result: song=1 grade=S"), std::string::npos) << play.out;
  const fs::path analysis = fs::path(data) / "myprocess" / "1_p";
  // Read before the file is removed, and removed before the next run: with the file in place the
  // game would load the stored analysis instead of computing it again.
  const std::string first = ReadWhole(analysis.string());
  fs::remove(analysis);
  // taskset pins the game to one core, so a result that depended on how threads interleave could
  // differ from the first.
  ProcessResult oneCore = RunProcess("taskset -c 0 " + kKuvo + " --headless --data-dir " + ShellQuote(data) +
                                     " --song 1 --mode my --autoplay");
  ASSERT_EQ(oneCore.status, 0) << oneCore.err;
  EXPECT_EQ(ReadWhole(analysis.string()), first) << "the analysis of an FFmpeg-decoded song is the same on one core";
}

// The my-music page as a player uses it, in steps: search as one types,
// another order, a folder dropped on the window, a song removed (its file
// stays on the disk).
TEST_F(MyMusic, OnThePageThePlayerSearchesSortsDropsAFolderAndRemovesASong) {
  // Ids follow the path order, so City Lights is 1 and Freezing Point 2; the step that expects id
  // :2 in the log thereby proves that the search found the right song.
  Convert(kSongs / "FirstSteps.ogg", music / "Freezing Point.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Convert(kSongs / "CityLights.ogg", music / "City Lights.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_EQ(Import().status, 0);
  // Outside the music folder on purpose: the drop is then the only way its song can enter the
  // library, and the import at the end cannot find it again.
  const fs::path extra = fs::path(data) / "Extra";
  fs::create_directories(extra);
  const ProcessResult made =
      RunProcess("ffmpeg -nostdin -v error -y -i " + ShellQuote((kSongs / "NeonRunner.ogg").string()) +
                 " -c:a aac -b:a 96k -metadata title='Neon Runner' -metadata artist='Zed' " +
                 ShellQuote((extra / "neon.m4a").string()));
  ASSERT_EQ(made.status, 0) << made.err;
  std::ofstream(extra / "readme.doc") << "not music";
  const fs::path steps = fs::path(data) / "page.steps";
  // The counts follow the library: two songs imported, three after the drop, two after the
  // removal. The document in the dropped folder accounts for the one skipped.
  std::ofstream(steps) << "wait-for-scene MainScene 20\n"
                          "wait 1\n"
                          "key RightArrow\n"
                          "key Return\n"
                          "wait 0.5\n"
                          "expect-text 2 songs\n"
                          "type freez\n"
                          "wait 0.2\n"
                          "expect-text Search: freez\n"
                          "expect-log OnCenterChange theItem id :2\n"
                          "key Escape\n"
                          "key Tab\n"
                          "wait 0.2\n"
                          "expect-text Sort: Title\n"
                          "drop "
                       << extra.string()
                       << "\n"
                          "wait-for TextNotice 600\n"  // game time: headless frames run unpaced while the worker reads
                          "expect-text 1 added from what you dropped  1 skipped: 1 not audio\n"
                          "expect-text 3 songs\n"
                          "expect-text Neon Runner\n"
                          "key Delete\n"
                          "wait-for OKButton 5\n"
                          "click OKButton\n"
                          "wait 0.3\n"
                          "expect-text 2 songs\n"
                          "expect-log removed Neon Runner\n"
                          "quit\n";
  ProcessResult r = Kuvo("--scene MainScene --steps " + ShellQuote(steps.string()));
  // Shows only the last 3000 characters of the log. The size is compared first because the
  // subtraction is unsigned and would wrap for a shorter log.
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  EXPECT_TRUE(fs::exists(extra / "neon.m4a")) << "removing a song never touches its file";
  // Importing again must not bring the removed song back.
  const auto rows = ParseImport(Import().out);
  ASSERT_EQ(rows.size(), 2u) << "the removed song was not in the music folder";
}

TEST_F(MyMusic, AVanishedOrUndecodableSongSaysSoAndTheLibraryStays) {
  Convert(kSongs / "FirstSteps.ogg", music / "Kept.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Convert(kSongs / "FirstSteps.ogg", music / "Gone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  WriteTenHourWav(music / "Ten Hours.wav");
  // In path order Gone is 1, Kept is 2 and Ten Hours is 3; the --song numbers below rest on that.
  const auto imported = ParseImport(Import().out);
  ASSERT_EQ(imported.size(), 3u) << "a very long sound is still a sound";
  EXPECT_EQ(imported[2].name, "Ten Hours");
  // Deleted only after the import, so the library holds an entry whose file is no longer there.
  fs::remove(music / "Gone.wav");

  ProcessResult tooLong = Kuvo("--song 3 --mode my --autoplay");
  EXPECT_EQ(tooLong.status, 2) << "ten hours are refused before they fill the memory";
  EXPECT_NE(tooLong.err.find("没有获取到音乐文件。。"), std::string::npos) << tooLong.err;

  ProcessResult gone = Kuvo("--song 1 --mode my --autoplay");
  EXPECT_EQ(gone.status, 2) << gone.out;
  EXPECT_NE(gone.err.find("没有获取到音乐文件。。"), std::string::npos) << gone.err;
  // No song ever had id 9; it ends with the same status as the songs that cannot be loaded.
  ProcessResult unknown = Kuvo("--song 9 --mode my --autoplay");
  EXPECT_EQ(unknown.status, 2);

  // Nothing was lost: the next import keeps both songs, the vanished one
  // marked missing until its file returns.
  ProcessResult again = Import();
  ASSERT_EQ(again.status, 0);
  const auto rows = ParseImport(again.out);
  // Three rows again: Ten Hours also stays in the library, though it could not be played.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Gone");
  EXPECT_EQ(rows[0].state, "missing");
  EXPECT_EQ(rows[1].name, "Kept");
  EXPECT_EQ(rows[1].state, "ok");
}

TEST_F(MyMusic, WithoutTheGrantFlagTheImportIsRefusedAndThenAGrantImports) {
  Convert(kSongs / "FirstSteps.ogg", music / "Song One.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Spelled out instead of calling Import, which would add the grant.
  ProcessResult refused = Kuvo("--music-dir " + ShellQuote(music.string()) + " --import");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--grant-music"), std::string::npos) << refused.err;
  EXPECT_TRUE(ParseImport(refused.out).empty());
  // The same data folder as the refused run, so the refusal must not have left anything that
  // blocks a later import.
  ProcessResult granted = Import();
  ASSERT_EQ(granted.status, 0) << granted.err;
  const auto rows = ParseImport(granted.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Song One");
}

// The player's way in the window, as steps: the ring's My entry, import,
// the permission question answered, the found song listed, Start into the game.
TEST_F(MyMusic, InTheWindowThePlayerImportsAllowsAndStartsTheSong) {
  std::string why;
  // Without a virtual display this test cannot open its window, so it is skipped with the reason
  // Ensure gives.
  if (!XvfbDisplay::Ensure(&why)) GTEST_SKIP() << why;
  Convert(kSongs / "FirstSteps.ogg", music / "Song One.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path steps = fs::path(data) / "my-music.steps";
  // "No songs yet." comes first, so the song found later can only have come from the import made
  // on the page.
  std::ofstream(steps) << R"(wait-for-scene MainScene 20
wait 1
key RightArrow
key Return
wait 0.5
expect-text No songs yet.
click Canvas/PanelMyMusic/ButtonUpMusic
wait-for ButtonAllow 10
expect-text Allow Kuvo to read your music folder?
click ButtonAllow
wait-for ButtonFinish 30
expect-text 1 song found
click ButtonFinish
wait 1
expect-text Song One
key Return
wait-for-scene GameScene 30
expect-log OnCenterChange theItem id :1
quit
)";
  // SDL's disk driver writes the sound to a file, here /dev/null, so the windowed game runs on a
  // machine without a sound device.
  ProcessResult r = RunProcess("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + kKuvo + " --data-dir " +
                               ShellQuote(data) + " --music-dir " + ShellQuote(music.string()) +
                               " --windowed 1280x720 --scene MainScene --steps " + ShellQuote(steps.string()));
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  // The grant is remembered: the next import does not ask.
  ProcessResult again = RunProcess("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + kKuvo + " --data-dir " +
                                   ShellQuote(data) + " --headless --frames 1");
  // This run passes neither --grant-music nor --music-dir, so the entry looked for below has to
  // come from the answer given in the window.
  EXPECT_EQ(again.status, 0);
  std::ifstream settings(fs::path(data) / "settings.json");
  const std::string text((std::istreambuf_iterator<char>(settings)), {});
  // Looks for the name of the setting in the raw text, not for its value.
  EXPECT_NE(text.find("MusicFolderAccess"), std::string::npos) << text;
}

}  // namespace
