// The fault campaign as a table: every row injects one fault (a hostile file,
// a blocked disk, a lock, a bad command line, a hostile output path) into the
// real game binary or into the engine piece that owns it, and says what a
// player must see instead of a crash, a hang, lost data or a false success.
// Families are the parameterised suites below; a row is one case.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "RunProcess.h"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#include "analysis/BeatRate.h"
#include "analysis/SongDataManager.h"
#include "data/CatalogueLoader.h"
#include "data/DataFolders.h"
#include "data/DataService.h"
#include "data/SongResult.h"
#include "engine/files/AtomicFile.h"
#include "engine/prefs/PlayerPrefs.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

const std::string kKuvo = std::string(KUVO_BINARY_DIR) + "/kuvo";
// Rows copy Base and User out of this folder and damage the copies. Writing into it directly would
// spoil the rows that run afterwards.
const fs::path kPackage = fs::path(KUVO_GENERATED_DIR) / "package";
const fs::path kSongAudio = fs::path(KUVO_GENERATED_DIR) / "Resources" / "Music" / "NeonRunner.ogg";
// A hang is a failure too: every run of the binary has a deadline.
constexpr int kRunLimitSeconds = 30;
// The 25-minute song's game: its analysis and 90,000 frames.
constexpr int kLongSongLimitSeconds = 600;
// Deep enough to overflow any recursive reader or printer.
constexpr size_t kDeep = 100000;
// Larger than any settings or replay file a game writes.
constexpr size_t kHuge = size_t{20} << 20;
// An imported song the store-and-analysis rows register by hand.
constexpr int kMySongId = 41;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Nest(2) gives "[[]]". The brackets balance, so depth is the one unusual thing about the text and
// a reader cannot turn it down for a syntax error.
std::string Nest(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// NestObjects(2) gives {"a":{"a":1}}. A level costs five characters to open and one to close,
// which is where the reserve of six per level comes from; at kDeep the text is 600,001 characters
// long.
std::string NestObjects(size_t depth) {
  std::string text;
  text.reserve(depth * 6 + 2);
  for (size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

// Gives the first "result: " line without its newline, or an empty string when the game printed
// none. Callers use the empty string to tell that the game never got as far as a result.
std::string ResultLine(const std::string& out) {
  std::smatch m;
  static const std::regex line("result: [^\n]*");
  return std::regex_search(out, m, line) ? m.str() : std::string();
}

// A mono WAV of `seconds`: a short click every half second over silence, so
// the analysis finds peaks and a game has nodes.
void WriteClickTrack(const fs::path& path, double seconds, int rate = 22050) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  info.channels = 1;
  info.samplerate = rate;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle to ask after a failed open; sf_strerror with a null handle reports the
  // error of that last open.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const long total = static_cast<long>(seconds * rate);
  const long period = rate / 2;
  std::vector<short> block(static_cast<size_t>(rate));
  // Writes one-second blocks, so a 25-minute track needs no more memory than a short one. At the
  // default rate, 3 seconds are 66,150 samples in three blocks; for a length that is not a whole
  // number of seconds the last block is shorter.
  for (long start = 0; start < total; start += rate) {
    const long n = std::min<long>(rate, total - start);
    for (long i = 0; i < n; ++i) {
      // The position is taken from the start of the track and not of the block, which keeps the
      // clicks evenly spaced across blocks. With a rate of 22050 the period is 11025 samples; the
      // first 400 of them, about 18 ms, carry a tone that fades in a straight line from 20000 to
      // 0, and the rest is silence.
      const long at = (start + i) % period;
      block[static_cast<size_t>(i)] =
          at < 400 ? static_cast<short>(20000.0 * std::sin(at * 0.9) * (1.0 - at / 400.0)) : 0;
    }
    ASSERT_EQ(sf_write_short(file, block.data(), n), n);
  }
  sf_close(file);
}

// A folder of the player's files for one row, and the binary run on it.
// XDG_DATA_HOME and HOME point into the row's folder too, so a run that
// ignores --data-dir can never reach the real player's files.
class Player {
public:
  Player() : root_(MakeTempDir("kuvo-fault-")), data_(root_ / "data") { fs::create_directories(data_); }
  // Owner rights are added back first, since a folder without them could not be emptied. The
  // error_code overloads keep the destructor from throwing. Some rows plant links to places like
  // /dev/full; remove_all deletes such links themselves and does not follow them.
  ~Player() {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  const fs::path& data() const { return data_; }
  const fs::path& root() const { return root_; }

  std::string Env() const {
    return "env XDG_DATA_HOME=" + ShellQuote((root_ / "xdg").string()) + " HOME=" + ShellQuote(root_.string()) + " ";
  }
  // The args are pasted in as shell text, so callers quote paths themselves. At the limit timeout
  // sends a terminate signal, and five seconds later a kill signal if the game is still there. A
  // run that ends on the first signal gives status 124, which the FIFO rows look for.
  std::string Command(const std::string& args, int limitSeconds = kRunLimitSeconds) const {
    return Env() + "timeout -k 5 " + std::to_string(limitSeconds) + " " + kKuvo + " --data-dir " +
           ShellQuote(data_.string()) + " " + args;
  }
  ProcessResult Run(const std::string& args, int limitSeconds = kRunLimitSeconds) const {
    return RunProcess(Command(args, limitSeconds));
  }
  // The binary without a data folder of ours: for command lines that must be refused.
  ProcessResult RunBare(const std::string& args) const {
    return RunProcess(Env() + "timeout -k 5 " + std::to_string(kRunLimitSeconds) + " " + kKuvo + " " + args);
  }
  // The first start installs the databases and prepared files.
  void Install() const {
    // Rows that damage, lock or replace a file call Install first, so that the run under test
    // meets a folder already set up and not a first start that would write the files itself. Two
    // frames are enough for that, and the User database is taken as the sign that it happened.
    ProcessResult r = Run("--headless --frames 2");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(data_ / "User"));
  }
  // Needs Install first: OPEN_READWRITE without the create flag fails when the database is
  // missing. Only the name mine.json is registered and no such file is written, so the game's
  // first play of the song has to analyse it. The handle is closed on return, before the game
  // opens the same database.
  void AddImportedSong(const fs::path& audio) const {
    SQLite::Database user((data_ / "User").string(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(user, "INSERT INTO MySong (id, songName, songLoadPath, processFilePath) VALUES (?,?,?,?)");
    insert.bind(1, kMySongId);
    insert.bind(2, "Mine");
    insert.bind(3, audio.string());
    insert.bind(4, "mine.json");
    insert.exec();
  }
  // Returns -1 when the song has no row. The table name is joined into the text because SQL
  // parameters can stand for values but not for table names.
  int StoredGrade(const char* table, int songId) const {
    SQLite::Database user((data_ / "User").string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(user, std::string("SELECT resultLevel FROM ") + table + " WHERE songId = ?");
    q.bind(1, songId);
    return q.executeStep() ? q.getColumn(0).getInt() : -1;
  }

private:
  // Must stay declared before data_, whose initialiser is built from it; members are initialised
  // in the order of declaration.
  fs::path root_;
  fs::path data_;
};

// Works for a row type with a name member. GoogleTest takes letters, digits and underscores here
// and wants names unique within a suite, so row names are written as single words.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// A row whose body is a step list of its own.
struct ActionRow {
  const char* name;
  std::function<void()> body;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a row
// would be shown as a dump of its bytes, so the other row types have their own PrintTo too.
void PrintTo(const ActionRow& row, std::ostream* os) { *os << row.name; }

// ============================================================== crashes

// Runs under memcheck: any invalid access, use after free or uninitialised
// jump fails the row, at the exit of the process too.
struct MemoryRow {
  const char* name;
  std::string args;  // after the binary; {tone} is a short WAV, {dir} the row's folder
  // The exit status the program itself should give. It must not be 99, which is the value valgrind
  // is told to return when it found errors.
  int status = 0;
};
void PrintTo(const MemoryRow& row, std::ostream* os) { *os << row.name; }

class MemoryAtExit : public ::testing::TestWithParam<MemoryRow> {};

TEST_P(MemoryAtExit, RunsCleanUnderMemcheck) {
  Player p;
  const fs::path tone = p.root() / "tone.wav";
  WriteClickTrack(tone, 3.0);
  std::string args = GetParam().args;
  for (auto [key, value] :
       {std::pair{std::string("{tone}"), tone.string()}, std::pair{std::string("{dir}"), p.root().string()}}) {
    // Replaces a placeholder until none is left, which ends because the inserted paths do not
    // contain the placeholder. In "{dir}/out.json" the quoted folder is followed directly by the
    // rest of the name, and the shell joins the two into one argument.
    for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), ShellQuote(value));
  }
  // The limit is 300 seconds because memcheck slows a program down many times over. With timeout
  // outside valgrind, only the game and its children are checked. The analyze command gets no
  // --data-dir: the rfind call with position 0 tests whether the args begin with that word.
  const std::string command = p.Env() + "timeout -k 5 300 valgrind -q --trace-children=yes --error-exitcode=99 " +
                              kKuvo + " " + args +
                              (args.rfind("analyze", 0) == 0 ? "" : " --data-dir " + ShellQuote(p.data().string()));
  ProcessResult r = RunProcess(command);
  EXPECT_EQ(r.status, GetParam().status) << r.err.substr(0, 6000);
  // The text is searched as well as the status, because an error found in a traced child process
  // is reported on stderr without having to show in the parent's exit status.
  EXPECT_EQ(r.err.find("Invalid read"), std::string::npos) << r.err.substr(0, 6000);
  EXPECT_EQ(r.err.find("Invalid write"), std::string::npos) << r.err.substr(0, 6000);
}

// Ninety frames stop the game before its song is over, so that row expects status 1, while the
// start screens and the analysis expect 0. What matters in the first row is the teardown with a
// game still in progress.
INSTANTIATE_TEST_SUITE_P(Crashes, MemoryAtExit,
                         ::testing::Values(MemoryRow{"HeadlessGameStoppedMidSong", "--headless --song 1 --frames 90",
                                                     1},
                                           MemoryRow{"HeadlessStartScreens", "--headless --frames 30"},
                                           MemoryRow{"AnalyzePlotWithNonAsciiName",
                                                     "analyze {tone} -o {dir}/out.json --plot {dir}/歌曲-Ärger-ß.png"}),
                         RowName<MemoryRow>);

// `analyze --plot` titles the picture with the song's file name, whatever its
// script: two names that differ only in CJK characters draw two titles.
class PlotTitles : public ::testing::TestWithParam<ActionRow> {};
// Suites over ActionRow share this form: the steps are in the row's lambda. A failed ASSERT inside
// leaves just the lambda, and since nothing follows the call, the test ends there.
TEST_P(PlotTitles, AreDrawnInAnyScript) { GetParam().body(); }

// The rows of pixels the title takes, as RGB bytes.
std::string TitleBand(const fs::path& png) {
  int w = 0, h = 0, n = 0;
  // The last argument asks for three channels whatever the file holds, so a row of pixels is w * 3
  // bytes. The file's own channel count goes to n and is not used.
  unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!pixels) return {};
  // Takes the top 56 rows, or the whole picture if it has fewer, so the copy does not read past
  // the pixels.
  std::string band(reinterpret_cast<const char*>(pixels), static_cast<size_t>(w) * 3 * std::min(h, 56));
  stbi_image_free(pixels);
  return band;
}

INSTANTIATE_TEST_SUITE_P(Crashes, PlotTitles,
                         ::testing::Values(ActionRow{"TwoChineseNamesDrawTwoTitles",
                                                     [] {
                                                       Player p;
                                                       std::vector<std::string> bands;
                                                       for (const char* name : {"歌曲", "音乐"}) {
                                                         const fs::path audio = p.root() / (std::string(name) + ".wav");
                                                         // Both tracks have the same length and the same
                                                         // samples, so the file name is the one thing that
                                                         // can make the two titles differ.
                                                         WriteClickTrack(audio, 2.0);
                                                         const fs::path png = p.root() / (std::string(name) + ".png");
                                                         ProcessResult r =
                                                             RunProcess("timeout -k 5 120 " + kKuvo + " analyze " +
                                                                        ShellQuote(audio.string()) + " -o " +
                                                                        ShellQuote((p.root() / "a.json").string()) +
                                                                        " --plot " + ShellQuote(png.string()));
                                                         ASSERT_EQ(r.status, 0) << r.err;
                                                         bands.push_back(TitleBand(png));
                                                         ASSERT_FALSE(bands.back().empty());
                                                       }
                                                       EXPECT_NE(bands[0], bands[1])
                                                           << "the non-ASCII part of the title was not drawn";
                                                     }}),
                         RowName<ActionRow>);

// A hostile file in the player's folder or on the command line: read as
// data, never a crash, never a hang; set aside when it cannot be used.
struct HostileFileRow {
  // One file to plant and what the game must make of it: its exit status, a file set aside, and a
  // piece of text on stderr.
  const char* name;
  const char* file;  // relative to the data folder
  // A function and not a string, so that texts of up to 20 MiB are built when their row runs and
  // not for the whole table at registration.
  std::function<std::string()> content;
  const char* args;
  int status;
  const char* asideFile;  // must exist afterwards (empty: nothing)
  const char* inErr;
};
void PrintTo(const HostileFileRow& row, std::ostream* os) { *os << row.name; }

class HostileFiles : public ::testing::TestWithParam<HostileFileRow> {};

TEST_P(HostileFiles, AreReadAsDataNeverACrash) {
  const HostileFileRow& row = GetParam();
  Player p;
  p.Install();
  // Written after Install, so it takes the place of a file the first start may have put there, and
  // the next start meets it as the player's own.
  WriteAll(p.data() / row.file, row.content());
  std::string args = row.args;
  const std::string key = "{file}";
  if (size_t at = args.find(key); at != std::string::npos)
    args.replace(at, key.size(), ShellQuote((p.data() / row.file).string()));
  ProcessResult r = p.Run(args);
  // Shows the last 4000 characters. Taking the larger of size and 4000 before subtracting keeps
  // the unsigned result from wrapping: 10,000 characters start at 6000, and 1000 characters start
  // at 0.
  EXPECT_EQ(r.status, row.status) << r.err.substr(std::max<size_t>(r.err.size(), 4000) - 4000);
  if (*row.asideFile) {
    EXPECT_TRUE(fs::exists(p.data() / row.asideFile)) << row.asideFile;
  }
  EXPECT_NE(r.err.find(row.inErr), std::string::npos) << r.err.substr(0, 4000);
  // Nothing printed the hostile value back: the log stays small.
  EXPECT_LT(r.err.size(), size_t{1} << 20);
}

const std::string kSettingsPlay = "--headless --frames 5";
const std::string kInputPlay = "--headless --song 1 --input {file}";

// The expected status follows from who supplied the file. Damaged settings are set aside and the
// game starts, status 0; a replay named on the command line is refused with 2; a bad prepared
// analysis is named on stderr and the game still finishes with 0. The "too large" rows are valid
// JSON followed by 20 MiB of spaces, so nothing but their size can be the reason.
INSTANTIATE_TEST_SUITE_P(
    Crashes, HostileFiles,
    ::testing::Values(HostileFileRow{"SettingsNestedDeepInAValue", "settings.json",
                                     [] { return "{\"ints\":{\"GuidePlay\":" + Nest(kDeep) + "}}"; },
                                     "--headless --frames 5", 0, "settings.json.corrupt", "settings"},
                      HostileFileRow{"SettingsNestedDeepAtTheTop", "settings.json", [] { return Nest(kDeep); },
                                     "--headless --frames 5", 0, "settings.json.corrupt", "settings"},
                      HostileFileRow{"SettingsObjectsNestedDeep", "settings.json",
                                     [] { return "{\"strings\":" + NestObjects(kDeep) + "}"; }, "--headless --frames 5",
                                     0, "settings.json.corrupt", "settings"},
                      HostileFileRow{"SettingsTooLarge", "settings.json",
                                     [] { return "{\"ints\":{\"GuidePlay\":1}}" + std::string(kHuge, ' '); },
                                     "--headless --frames 5", 0, "settings.json.corrupt", "too large"},
                      HostileFileRow{"ReplayNestedDeep", "replay.json",
                                     [] { return "{\"events\":" + Nest(kDeep) + "}"; },
                                     "--headless --song 1 --input {file}", 2, "", "Input script"},
                      HostileFileRow{"ReplayObjectsNestedDeep", "replay.json", [] { return NestObjects(kDeep); },
                                     "--headless --song 1 --input {file}", 2, "", "Input script"},
                      HostileFileRow{"ReplayTooLarge", "replay.json", [] { return "[]" + std::string(kHuge, ' '); },
                                     "--headless --song 1 --input {file}", 2, "", "too large"},
                      HostileFileRow{"AnalysisNestedDeepInAKnownField", "process/NeonRunner.json",
                                     [] { return "[{\"time\":" + Nest(kDeep) + "}]"; },
                                     "--headless --song 1 --autoplay", 0, "", "NeonRunner.json"},
                      HostileFileRow{"AnalysisNestedDeepInAnUnknownField", "process/NeonRunner.json",
                                     [] { return "[{\"time\":1.0,\"x\":" + NestObjects(kDeep) + "}]"; },
                                     "--headless --song 1 --autoplay", 0, "", "NeonRunner.json"}),
    RowName<HostileFileRow>);

// Numbers on the command line: finite, in range, never wrapped; refused
// with status 2 before anything runs.
struct OptionRow {
  const char* name;
  // Pasted into the shell command as it stands. The quotes in ' 5' and '' are therefore for the
  // shell: they hand over a number with a leading space and an empty argument.
  const char* args;
  const char* inErr;
};
void PrintTo(const OptionRow& row, std::ostream* os) { *os << row.name; }

class NumericOptions : public ::testing::TestWithParam<OptionRow> {};

TEST_P(NumericOptions, AreRefusedWithStatusTwo) {
  Player p;
  // No --data-dir is added here, so a program that went on in spite of the bad number would fall
  // back to the default folder, which Env places inside the row's own folder.
  ProcessResult r = p.RunBare(std::string("--headless ") + GetParam().args);
  EXPECT_EQ(r.status, 2) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find(GetParam().inErr), std::string::npos) << r.err.substr(0, 2000);
  // A default folder would be created under XDG_DATA_HOME or under HOME. That neither exists shows
  // the refusal came before the program set up its data.
  EXPECT_FALSE(fs::exists(p.root() / "xdg" / "kuvo")) << "the default data folder was used";
  EXPECT_FALSE(fs::exists(p.root() / ".local")) << "the default data folder was used";
}

// The two large integers are picked for what 32 bits would make of them: 4294967297 is 2^32 + 1
// and would become song 1, and 4294967296 is 2^32 and would become 0 frames. 1e300 is finite, so a
// test for infinity alone lets it through. The leading space matters because the C number
// functions skip it.
INSTANTIATE_TEST_SUITE_P(Crashes, NumericOptions,
                         ::testing::Values(OptionRow{"SecondsNaN", "--seconds nan", "--seconds"},
                                           OptionRow{"SecondsInfinite", "--seconds inf", "--seconds"},
                                           OptionRow{"SecondsHuge", "--seconds 1e300", "--seconds"},
                                           OptionRow{"FpsNaN", "--fps nan", "--fps"},
                                           OptionRow{"SongWrapsToOne", "--song 4294967297", "--song"},
                                           OptionRow{"SongNegative", "--song -1", "--song"},
                                           OptionRow{"FramesWrapsToZero", "--frames 4294967296", "--frames"},
                                           OptionRow{"FramesWithSpace", "--frames ' 5'", "--frames"},
                                           OptionRow{"AtNaN", "--at nan", "--at"},
                                           OptionRow{"EmptyDataDir", "--frames 1 --data-dir ''", "--data-dir"}),
                         RowName<OptionRow>);

// Values far outside what a catalogue row or an analysis list can mean.
class OutOfRangeValues : public ::testing::TestWithParam<ActionRow> {};
TEST_P(OutOfRangeValues, AreRangeChecked) { GetParam().body(); }

// Catalogue folders of one row: the package and the player's folder.
class CatalogueFolders {
public:
  // These rows call the loader inside the test process and not through the binary. The persistent
  // folder starts empty and the package holds copies that can be damaged. The folder override,
  // PlayerPrefs and Global are shared by the whole process, so two of these objects must not exist
  // at once.
  CatalogueFolders() : root_(MakeTempDir("kuvo-fault-cat-")) {
    folders_.persistentDataPath = root_ / "persistent";
    folders_.packagePath = root_ / "package";
    fs::create_directories(folders_.persistentDataPath);
    fs::create_directories(folders_.packagePath);
    for (const char* name : {"Base", "User"}) fs::copy_file(kPackage / name, folders_.packagePath / name);
    DataFolders::Override(folders_);
    engine::PlayerPrefs::Open(folders_.persistentDataPath);
  }
  // Puts the process-wide state back for the next row. PlayerPrefs is closed before the folder
  // goes, so it no longer has its file there when the folder is removed.
  ~CatalogueFolders() {
    engine::PlayerPrefs::DeleteAll();
    engine::PlayerPrefs::Close();
    DataFolders::ClearOverride();
    Global::ResetForTests();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path Persistent(const std::string& name) const { return folders_.persistentDataPath / name; }
  fs::path Packaged(const std::string& name) const { return folders_.packagePath / name; }
  // Counts by prefix, so "Base.damaged" and the same name with something after it both count.
  int CountAside(const std::string& name) const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folders_.persistentDataPath))
      if (entry.path().filename().string().rfind(name + ".damaged", 0) == 0) ++n;
    return n;
  }
  // Opens and closes the database within the call, so no handle or lock is left when the loader
  // opens it. Without the create flag, a wrong path throws instead of making an empty database.
  void Exec(const fs::path& db, const std::string& sql) const {
    SQLite::Database d(db.string(), SQLite::OPEN_READWRITE);
    d.exec(sql);
  }

private:
  fs::path root_;
  DataFolders folders_;
};

INSTANTIATE_TEST_SUITE_P(
    Crashes, OutOfRangeValues,
    ::testing::Values(ActionRow{"BpmCorrectionNearTheIntLimit",
                                [] {
                                  CatalogueFolders f;
                                  // The value is 47 below the largest 32-bit int, so adding an
                                  // ordinary tempo to it would overflow.
                                  f.Exec(f.Packaged("Base"), "UPDATE Song SET bpmCorrection = 2147483600 WHERE id = 1");
                                  ASSERT_TRUE(CatalogueLoader::LoadDatas());
                                  auto it = Global::g_DictSongs.find(1);
                                  // Two outcomes are accepted: the row is left out, or it is kept
                                  // with a correction between -1000 and 1000. Song 2 must be there
                                  // either way.
                                  if (it != Global::g_DictSongs.end()) {
                                    EXPECT_LE(std::abs(it->second.bpmCorrection), 1000);
                                  }
                                  EXPECT_TRUE(Global::g_DictSongs.count(2))
                                      << "a sound row was dropped with the bad one";
                                }},
                      ActionRow{"DifficultyNegative",
                                [] {
                                  CatalogueFolders f;
                                  f.Exec(f.Packaged("Base"), "UPDATE Song SET difficulty = -2000000000 WHERE id = 1");
                                  ASSERT_TRUE(CatalogueLoader::LoadDatas());
                                  EXPECT_EQ(Global::g_DictSongs.count(1), 0u) << "the impossible row is left out";
                                  EXPECT_FALSE(Global::g_DictSongs.empty()) << "and only that row";
                                }},
                      ActionRow{"PeakCountOfTensOfMillions",
                                [] {
                                  // The rate is peaks per minute: 40,000,000 * 60 / 200 is
                                  // 12,000,000. The product on the way is 2,400,000,000, more than
                                  // a 32-bit int holds, so the arithmetic has to be done in a
                                  // wider type.
                                  EXPECT_EQ(BeatRate::MeasuredBpm(40'000'000, 200.0f), 12'000'000);
                                  // Saturated at the top, never wrapped into a small or negative rate.
                                  EXPECT_EQ(BeatRate::MeasuredBpm(INT32_MAX, 1.0f), INT32_MAX);
                                  // Over 60 seconds the rate equals the count, exactly the largest
                                  // int. As a float that number rounds up to 2^31, one too many,
                                  // so the upper limit has to hold at this edge too.
                                  EXPECT_EQ(BeatRate::MeasuredBpm(INT32_MAX, 60.0f), INT32_MAX);
                                  EXPECT_EQ(BeatRate::MeasuredBpm(1000, 0.5f), 120'000);
                                }}),
    RowName<ActionRow>);

// ============================================================== failures reported as success

// A best result that cannot be stored: the player is told (headless: an
// error line and a status other than 0), never a normal result alone.
struct StoreRow {
  const char* name;
  // Prepares the fault on an installed folder; returns a shell prefix for the run.
  std::function<std::string(Player&)> inject;
  bool stored;  // the result must be in the database afterwards
};
void PrintTo(const StoreRow& row, std::ostream* os) { *os << row.name; }

class UnstoredResults : public ::testing::TestWithParam<StoreRow> {};

TEST_P(UnstoredResults, AreNeverReportedAsSuccess) {
  const StoreRow& row = GetParam();
  Player p;
  p.Install();
  std::unique_ptr<SQLite::Database> locker;
  std::string prefix = row.inject(p);
  if (prefix == "lock") {
    locker = std::make_unique<SQLite::Database>((p.data() / "User").string(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock but still lets others read. The game can therefore load
    // its songs and play to the end, and fails only when it comes to store the result.
    locker->exec("BEGIN IMMEDIATE");
    prefix.clear();
  }
  ProcessResult r;
  if (prefix.empty()) {
    r = p.Run("--headless --song 1 --autoplay");
  } else {
    // The limit applies to the game alone; its output goes through a pipe.
    r = RunProcess("{ ( " + prefix + " " + p.Command("--headless --song 1 --autoplay") +
                   "; echo \"status=$?\" ) 2>&1 | cat; }");
    // The pipeline's own status is that of cat, so the subshell prints the game's status as text
    // and it is read back here; -1 means the line was not found. Both output streams were merged,
    // so the same text serves as stdout and stderr for the checks below.
    std::smatch m;
    static const std::regex status("status=([0-9]+)");
    r.status = std::regex_search(r.out, m, status) ? std::stoi(m[1]) : -1;
    r.err = r.out;
  }
  if (locker) locker->exec("ROLLBACK");
  // Without this check, a game that stopped early for another reason would also give a status
  // other than 0 and look like a correctly reported storage failure.
  ASSERT_NE(ResultLine(r.out), "") << "the game did not reach its result\n" << r.err.substr(0, 4000);
  if (row.stored) {
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 4000);
    EXPECT_EQ(p.StoredGrade("SongResult", 1), static_cast<int>(ResultType::S)) << "the S was not stored";
  } else {
    EXPECT_NE(r.status, 0) << "a result that was not stored was reported as success";
    EXPECT_NE(r.err.find("was not stored"), std::string::npos) << r.err.substr(0, 4000);
    EXPECT_NE(r.err.find("error"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FailuresReportedAsSuccess, UnstoredResults,
    ::testing::Values(
        // The journal can never be created (a link into a place no one can
        // write, even as root): reads work, the write cannot begin.
        StoreRow{"DatabaseCannotBeWritten",
                 [](Player& p) {
                   // SQLite keeps its rollback journal beside the database under the name with
                   // "-journal" added, so this link sits exactly where the first write must create
                   // it.
                   fs::create_symlink("/proc/version/none", p.data() / "User-journal");
                   return std::string();
                 },
                 false},
        StoreRow{"DiskFull", [](Player&) { return std::string("trap '' XFSZ; ulimit -f 2;"); }, false},
        StoreRow{"DatabaseLockedByAnotherProcess", [](Player&) { return std::string("lock"); }, false},
        StoreRow{"ResultTableDropped",
                 [](Player& p) {
                   // The one row that expects success: the next start must create the table again,
                   // and the S has to be in it afterwards. The handle closes at the end of the
                   // lambda, so it holds no lock during the run.
                   SQLite::Database user((p.data() / "User").string(), SQLite::OPEN_READWRITE);
                   user.exec("DROP TABLE SongResult");
                   return std::string();
                 },
                 true}),
    RowName<StoreRow>);

// A --record target is checked before the game; a recording that was not
// saved makes the status other than 0.
struct RecordRow {
  const char* name;
  // Prepares the fault and returns the path to record to.
  std::function<fs::path(Player&)> target;
  // True when the path alone shows that it cannot work, which must give status 2 and no result
  // line. False when the failure appears only on writing, after the game has been played.
  bool checkedBeforeTheGame;
};
void PrintTo(const RecordRow& row, std::ostream* os) { *os << row.name; }

class RecordTargets : public ::testing::TestWithParam<RecordRow> {};

TEST_P(RecordTargets, FailLoudly) {
  Player p;
  p.Install();
  const fs::path target = GetParam().target(p);
  ProcessResult r = p.Run("--headless --song 1 --autoplay --record " + ShellQuote(target.string()));
  EXPECT_NE(r.status, 0) << r.err.substr(0, 3000);
  EXPECT_NE(r.err.find("record"), std::string::npos) << r.err.substr(0, 3000);
  if (GetParam().checkedBeforeTheGame) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ResultLine(r.out), "") << "the game ran before its recording target was checked";
  }
}

INSTANTIATE_TEST_SUITE_P(FailuresReportedAsSuccess, RecordTargets,
                         ::testing::Values(RecordRow{"FolderIsAFile",
                                                     [](Player& p) {
                                                       // The parent of the target is a regular file, so the
                                                       // folder can be neither used nor created.
                                                       WriteAll(p.root() / "plain", "x");
                                                       return p.root() / "plain" / "rec.json";
                                                     },
                                                     true},
                                           RecordRow{"TargetIsAFolder", [](Player& p) { return p.root(); }, true},
                                           RecordRow{"DeviceIsFull",
                                                     [](Player& p) {
                                                       // /dev/full can be opened like a normal device, but
                                                       // a write to it fails with "no space left". A check
                                                       // made before the game therefore passes, and the
                                                       // failure has to be noticed when the recording is
                                                       // saved.
                                                       fs::create_symlink("/dev/full", p.root() / "full");
                                                       return p.root() / "full";
                                                     },
                                                     false}),
                         RowName<RecordRow>);

// A parseable but meaningless analysis file counts as damaged: a built-in
// song gets its prepared file back from the package, an imported song is
// analysed again; either way the game is the real one.
struct AnalysisRow {
  const char* name;
  bool imported;
  // Changes the parsed list in place. It is null in the row that has rawText, where the test does
  // not call it.
  std::function<void(std::vector<SpectralFluxInfo>&)> spoil;
  const char* rawText = nullptr;  // used instead of the spoiled list
};
void PrintTo(const AnalysisRow& row, std::ostream* os) { *os << row.name; }

class MeaninglessAnalysis : public ::testing::TestWithParam<AnalysisRow> {};

TEST_P(MeaninglessAnalysis, IsTreatedAsDamaged) {
  const AnalysisRow& row = GetParam();
  Player p;
  p.Install();
  std::string args = "--headless --song 1 --autoplay";
  fs::path file = p.data() / "process" / "NeonRunner.json";
  if (row.imported) {
    p.AddImportedSong(kSongAudio);
    args = "--headless --mode my --song " + std::to_string(kMySongId) + " --autoplay";
    file = p.data() / "myprocess" / "mine.json";
  }
  // The undamaged run comes first for two reasons: its result line is what the damaged run must
  // repeat, and for an imported song it is this run that creates the analysis file to be spoiled.
  ProcessResult clean = p.Run(args);
  ASSERT_EQ(clean.status, 0) << clean.err.substr(0, 3000);
  const std::string cleanLine = ResultLine(clean.out);
  ASSERT_NE(cleanLine, "");
  ASSERT_TRUE(fs::exists(file));
  const std::string good = ReadAll(file);

  if (row.rawText) {
    WriteAll(file, row.rawText);
  } else {
    // The list is parsed, spoiled and formatted again, so the file stays valid JSON with the usual
    // fields and only its values are senseless. More than four entries are asked for because a row
    // swaps the times of entries 1 and 3.
    auto list = SongDataManager::ParseSongData(good);
    ASSERT_TRUE(list && list->size() > 4);
    row.spoil(*list);
    std::string text;
    ASSERT_TRUE(SongDataManager::FormatSongData(*list, text));
    WriteAll(file, text);
  }
  ProcessResult r = p.Run(args);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 3000);
  // An equal line shows that the real notes were played. The file comparison after it shows that
  // the repair reached the disk, byte for byte, and was not just made in memory.
  EXPECT_EQ(ResultLine(r.out), cleanLine) << "the game was played on a meaningless analysis";
  EXPECT_EQ(ReadAll(file), good) << "the damaged analysis file was kept";
}

// The rows break the times in different ways: below zero, out of order, all at 0.5 seconds, or a
// hundred times too late. The last kind still rises properly from entry to entry, so a check of
// the order alone would accept it; the song's length has to be considered.
INSTANTIATE_TEST_SUITE_P(
    FailuresReportedAsSuccess, MeaninglessAnalysis,
    ::testing::Values(
        AnalysisRow{"BuiltInNegativeTime", false, [](auto& l) { l[0].time = -3.0f; }},
        AnalysisRow{"BuiltInTimesGoingBack", false, [](auto& l) { std::swap(l[1].time, l[3].time); }},
        AnalysisRow{"BuiltInAllAtOneTime", false,
                    [](auto& l) {
                      for (auto& s : l) s.time = 0.5f;
                    }},
        AnalysisRow{"BuiltInBeyondTheSong", false,
                    [](auto& l) {
                      for (auto& s : l) s.time *= 100.0f;
                    }},
        AnalysisRow{"BuiltInNaNSpelledAsText", false, nullptr,
                    R"([{"time":"NaN","spectralFlux":0.0,"threshold":0.0,"prunedSpectralFlux":0.0,"isPeak":true}])"},
        AnalysisRow{"ImportedNegativeTime", true, [](auto& l) { l[0].time = -3.0f; }},
        AnalysisRow{"ImportedBeyondTheSong", true,
                    [](auto& l) {
                      for (auto& s : l) s.time *= 100.0f;
                    }}),
    RowName<AnalysisRow>);

// ============================================================== data handling

class OutputTargets : public ::testing::TestWithParam<ActionRow> {};
TEST_P(OutputTargets, AreWrittenNotReplaced) { GetParam().body(); }

// A short WAV and the row's folder for the analyze rows.
struct AnalyzeFolder {
  // Writes the three-second click track that the analyze rows use as input. Rows that call the
  // file writer directly just use the folder.
  AnalyzeFolder() : dir(MakeTempDir("kuvo-fault-out-")) { WriteClickTrack(dir / "tone.wav", 3.0); }
  ~AnalyzeFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  ProcessResult Analyze(const std::string& args) const {
    return RunProcess("timeout -k 5 120 " + kKuvo + " analyze " + ShellQuote((dir / "tone.wav").string()) + " " + args);
  }
  fs::path dir;
};

// A writer that makes a temporary file and renames it over the target would replace a link or a
// FIFO with a regular file. These rows therefore check two things: the data arrived at the far
// end, and the name is still the kind of file it was.
INSTANTIATE_TEST_SUITE_P(
    DataHandling, OutputTargets,
    ::testing::Values(
        ActionRow{"SymlinkToAFileKeepsTheLink",
                  [] {
                    AnalyzeFolder f;
                    WriteAll(f.dir / "real.txt", "old");
                    fs::create_symlink(f.dir / "real.txt", f.dir / "link");
                    ASSERT_TRUE(engine::WriteFileAtomic(f.dir / "link", "new"));
                    EXPECT_TRUE(fs::is_symlink(f.dir / "link"));
                    EXPECT_EQ(ReadAll(f.dir / "real.txt"), "new");
                  }},
        ActionRow{"SymlinkToDevNullStaysALink",
                  [] {
                    AnalyzeFolder f;
                    fs::create_symlink("/dev/null", f.dir / "null");
                    EXPECT_TRUE(engine::WriteFileAtomic(f.dir / "null", "data"));
                    EXPECT_TRUE(fs::is_symlink(f.dir / "null"));
                  }},
        ActionRow{"FifoReceivesTheData",
                  [] {
                    AnalyzeFolder f;
                    const fs::path fifo = f.dir / "fifo";
                    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                    // Read-write keeps the pipe open without a blocking reader.
                    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
                    ASSERT_GE(fd, 0);
                    EXPECT_TRUE(engine::WriteFileAtomic(fifo, "through the pipe"));
                    char buf[64] = {};
                    // The 16 bytes wait in the pipe's buffer, so they can be read after the writer
                    // has finished. The descriptor does not block: if nothing was written, read
                    // returns -1 at once, and the comparison below then sees an empty string.
                    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
                    ::close(fd);
                    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "through the pipe");
                    struct stat st {};
                    // lstat looks at the name itself, so a link put in the FIFO's place would be
                    // noticed as well.
                    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
                    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced by a file";
                  }},
        ActionRow{"NameAtTheFileNameLimit",
                  [] {
                    AnalyzeFolder f;
                    // 255 bytes is the longest file name on the usual Linux file systems. A
                    // temporary name made by adding to this one would be too long, so the writer
                    // has to manage without that.
                    const fs::path target = f.dir / std::string(255, 'a');
                    std::string error;
                    EXPECT_TRUE(engine::WriteFileAtomic(target, "fits", &error)) << error;
                    EXPECT_EQ(ReadAll(target), "fits");
                  }},
        ActionRow{"AnalyzeOutputThroughASymlink",
                  [] {
                    AnalyzeFolder f;
                    WriteAll(f.dir / "real.json", "");
                    fs::create_symlink(f.dir / "real.json", f.dir / "out.json");
                    ProcessResult r = f.Analyze("-o " + ShellQuote((f.dir / "out.json").string()));
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_TRUE(fs::is_symlink(f.dir / "out.json"));
                    EXPECT_TRUE(SongDataManager::ReadSongDataFile((f.dir / "real.json").string()).has_value());
                  }},
        ActionRow{"AnalyzeOutputIntoAFifo",
                  [] {
                    AnalyzeFolder f;
                    const fs::path fifo = f.dir / "fifo";
                    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                    // The reader gives up after a while: a FIFO replaced by a file never gets a writer.
                    ProcessResult r = RunProcess("timeout 30 cat " + ShellQuote(fifo.string()) + " > " +
                                                 ShellQuote((f.dir / "got.json").string()) + " & timeout -k 5 120 " +
                                                 kKuvo + " analyze " + ShellQuote((f.dir / "tone.wav").string()) +
                                                 " -o " + ShellQuote(fifo.string()) + "; s=$?; wait; exit $s");
                    // The reader runs in the background and the analysis in front. Its status is
                    // saved in s, then wait lets cat finish writing got.json, and the shell exits
                    // with the saved status, so the file is complete when it is parsed below.
                    EXPECT_EQ(r.status, 0) << r.err;
                    struct stat st {};
                    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
                    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced by a file";
                    EXPECT_TRUE(SongDataManager::ReadSongDataFile((f.dir / "got.json").string()).has_value());
                  }},
        ActionRow{"PlotThroughASymlink",
                  [] {
                    AnalyzeFolder f;
                    WriteAll(f.dir / "real.png", "");
                    fs::create_symlink(f.dir / "real.png", f.dir / "plot.png");
                    ProcessResult r = f.Analyze("-o " + ShellQuote((f.dir / "a.json").string()) + " --plot " +
                                                ShellQuote((f.dir / "plot.png").string()));
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_TRUE(fs::is_symlink(f.dir / "plot.png"));
                    // The PNG signature has the letters "PNG" as its second to fourth bytes, so
                    // this shows that a picture went through the link.
                    EXPECT_EQ(ReadAll(f.dir / "real.png").substr(1, 3), "PNG");
                  }},
        ActionRow{"RecordThroughASymlink",
                  [] {
                    Player p;
                    WriteAll(p.root() / "real.json", "");
                    fs::create_symlink(p.root() / "real.json", p.root() / "rec.json");
                    ProcessResult r = p.Run("--headless --song 1 --autoplay --record " +
                                            ShellQuote((p.root() / "rec.json").string()));
                    ASSERT_EQ(r.status, 0) << r.err.substr(0, 3000);
                    EXPECT_TRUE(fs::is_symlink(p.root() / "rec.json"));
                    EXPECT_NE(ReadAll(p.root() / "real.json").find("\"events\""), std::string::npos);
                  }}),
    RowName<ActionRow>);

// Files nobody reads or that never end: a steps file is a regular file of
// sensible size, and a FIFO with no reader (as an output, or in place of a
// player's file) is refused or given up on with a message, never a hang.
// Each run has the row's deadline.
INSTANTIATE_TEST_SUITE_P(
    Hangs, OutputTargets,
    ::testing::Values(ActionRow{"StepsFromDevZero",
                                [] {
                                  Player p;
                                  // /dev/zero has no end and its size is reported as 0, so a size
                                  // check made in advance would not stop the read; the kind of
                                  // file has to be looked at.
                                  ProcessResult r = p.Run("--headless --steps /dev/zero");
                                  EXPECT_EQ(r.status, 2) << r.err;
                                  EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
                                }},
                      ActionRow{"StepsFileIsAFolder",
                                [] {
                                  Player p;
                                  ProcessResult r = p.Run("--headless --steps " + ShellQuote(p.root().string()));
                                  EXPECT_EQ(r.status, 2) << r.err;
                                  EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
                                }},
                      ActionRow{"StepsFileIsAFifoWithNoWriter",
                                [] {
                                  Player p;
                                  const fs::path fifo = p.root() / "steps";
                                  // Opening a FIFO for reading waits until someone opens it for
                                  // writing, and nobody does here. The kind of file must be known
                                  // before a blocking open.
                                  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                  ProcessResult r = p.Run("--headless --steps " + ShellQuote(fifo.string()));
                                  EXPECT_EQ(r.status, 2) << r.err;
                                  EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
                                }},
                      ActionRow{"StepsFileTooLarge",
                                [] {
                                  Player p;
                                  // Two MiB of '#'; only the size is meant to be the reason for
                                  // the refusal.
                                  WriteAll(p.root() / "steps.txt", std::string(2 << 20, '#'));
                                  ProcessResult r =
                                      p.Run("--headless --steps " + ShellQuote((p.root() / "steps.txt").string()));
                                  EXPECT_EQ(r.status, 2) << r.err;
                                  EXPECT_NE(r.err.find("is larger than"), std::string::npos) << r.err;
                                }},
                      ActionRow{"AnalyzeOutputIntoAFifoNobodyReads",
                                [] {
                                  AnalyzeFolder f;
                                  const fs::path fifo = f.dir / "fifo";
                                  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                  ProcessResult r = f.Analyze("-o " + ShellQuote(fifo.string()));
                                  EXPECT_NE(r.status, 0);
                                  // 124 is what timeout returns when it had to stop the program.
                                  // It is also not 0, so the check above alone would take a hang
                                  // for a proper refusal.
                                  EXPECT_NE(r.status, 124) << "timed out: the FIFO blocked the program";
                                  EXPECT_NE(r.err.find("nothing read from it"), std::string::npos) << r.err;
                                }},
                      ActionRow{"PlotIntoAFifoNobodyReads",
                                [] {
                                  AnalyzeFolder f;
                                  const fs::path fifo = f.dir / "plot.png";
                                  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                  ProcessResult r = f.Analyze("-o " + ShellQuote((f.dir / "a.json").string()) +
                                                              " --plot " + ShellQuote(fifo.string()));
                                  EXPECT_NE(r.status, 0);
                                  EXPECT_NE(r.status, 124) << "timed out: the FIFO blocked the program";
                                  EXPECT_NE(r.err.find("nothing read from it"), std::string::npos) << r.err;
                                }},
                      ActionRow{"RecordIntoAFifoNobodyReads",
                                [] {
                                  Player p;
                                  const fs::path fifo = p.root() / "rec.json";
                                  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                  // The --seconds 3 keeps the game short; the row is about what
                                  // happens when the recording is written.
                                  ProcessResult r = p.Run("--headless --song 1 --autoplay --seconds 3 --record " +
                                                          ShellQuote(fifo.string()));
                                  EXPECT_NE(r.status, 0);
                                  EXPECT_NE(r.status, 124) << "timed out: the FIFO blocked the program";
                                  EXPECT_NE(r.err.find("nothing read from it"), std::string::npos)
                                      << r.err.substr(0, 3000);
                                }},
                      ActionRow{"SettingsFileIsAFifo",
                                [] {
                                  Player p;
                                  p.Install();
                                  // mkfifo fails if the name exists, so an installed settings file
                                  // has to go first. The game must still start with status 0 and
                                  // name the file it passed over.
                                  fs::remove(p.data() / "settings.json");
                                  ASSERT_EQ(::mkfifo((p.data() / "settings.json").c_str(), 0600), 0);
                                  ProcessResult r = p.Run("--headless --frames 5");
                                  EXPECT_EQ(r.status, 0) << r.err.substr(0, 3000);
                                  EXPECT_NE(r.err.find("settings.json (it is not a regular file)"), std::string::npos)
                                      << r.err.substr(0, 3000);
                                }},
                      ActionRow{"DatabaseLockedAtStartIsNamedAsTheCause",
                                [] {
                                  Player p;
                                  p.Install();
                                  SQLite::Database locker((p.data() / "User").string(), SQLite::OPEN_READWRITE);
                                  // Unlike BEGIN IMMEDIATE in the store rows, an exclusive
                                  // transaction keeps readers out too, so already the loading of
                                  // the catalogue fails. The update sets a column to itself and is
                                  // rolled back, which leaves the data as it was.
                                  locker.exec("BEGIN EXCLUSIVE");
                                  locker.exec("UPDATE SongResult SET resultLevel = resultLevel");
                                  ProcessResult r = p.Run("--headless --song 2 --autoplay");
                                  locker.exec("ROLLBACK");
                                  EXPECT_NE(r.status, 0);
                                  EXPECT_NE(r.err.find("the song catalogue could not be read"), std::string::npos)
                                      << r.err.substr(0, 3000);
                                  EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err.substr(0, 3000);
                                  // A catalogue that could not be read has no songs, so the
                                  // missing song is a mere consequence. Naming it would hide the
                                  // real cause, the lock.
                                  EXPECT_EQ(r.err.find("there is no built-in song"), std::string::npos)
                                      << r.err.substr(0, 3000);
                                }},
                      ActionRow{"AWriterKilledMidWriteLeavesNoTemporaryFile",
                                [] {
                                  // What a process killed now (kill -9 included) leaves behind.
                                  AnalyzeFolder f;
                                  engine::AtomicFileWriter writer(f.dir / "x.json");
                                  ASSERT_TRUE(writer.Open());
                                  ASSERT_TRUE(writer.Write(std::string(1 << 20, 'x')));
                                  std::vector<std::string> names;
                                  // Lists the folder while the data is written but not committed.
                                  // Only the input track may show: a temporary file with a visible
                                  // name would fail here, since a killed process could not remove
                                  // it. After Commit the file must appear with its full 1 MiB.
                                  for (const auto& e : fs::directory_iterator(f.dir))
                                    names.push_back(e.path().filename().string());
                                  EXPECT_EQ(names, std::vector<std::string>{"tone.wav"});
                                  ASSERT_TRUE(writer.Commit());
                                  EXPECT_EQ(fs::file_size(f.dir / "x.json"), size_t{1} << 20);
                                }}),
    RowName<ActionRow>);

// Temporary files of writers that died are cleaned at the next start; those
// of a live process and anything that is not ours are left alone.
struct TempRow {
  const char* name;
  const char* file;  // relative to the data folder; {pid} is replaced
  // Picks the process number put into the name, and with it whether the writer counts as alive.
  bool live;         // {pid} is a running process (this test)
  bool removed;
};
void PrintTo(const TempRow& row, std::ostream* os) { *os << row.name; }

class StaleTempFiles : public ::testing::TestWithParam<TempRow> {};

TEST_P(StaleTempFiles, OfDeadWritersAreCleanedAtStart) {
  const TempRow& row = GetParam();
  Player p;
  p.Install();
  std::string name = row.file;
  // Linux process numbers stay below 2^22, which is 4,194,304, so 99999999 cannot belong to a
  // running process. The test's own number is certain to be in use while the game starts.
  const std::string pid = row.live ? std::to_string(::getpid()) : "99999999";
  // The 5 is the length of "{pid}". The row without the placeholder keeps its name as written.
  if (size_t at = name.find("{pid}"); at != std::string::npos) name.replace(at, 5, pid);
  // Planted between two starts: Install has already made one, so the cleaning under test is that
  // of the second start, in a folder in normal use.
  WriteAll(p.data() / name, std::string(4096, 'x'));
  ProcessResult r = p.Run("--headless --frames 2");
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 3000);
  EXPECT_EQ(fs::exists(p.data() / name), !row.removed) << name;
}

// The rows cover the data folder itself and both analysis folders. The last name has the same
// beginning but the word "backup" in place of a process number, so it must be left where it is.
INSTANTIATE_TEST_SUITE_P(
    DataHandling, StaleTempFiles,
    ::testing::Values(TempRow{"SettingsOfADeadWriter", ".settings.json.tmp.{pid}.0", false, true},
                      TempRow{"DatabaseOfADeadWriter", ".User.tmp.{pid}.3", false, true},
                      TempRow{"AnalysisOfADeadWriter", "process/.NeonRunner.json.tmp.{pid}.7", false, true},
                      TempRow{"ImportedAnalysisOfADeadWriter", "myprocess/.mine.json.tmp.{pid}.1", false, true},
                      TempRow{"SettingsOfALiveWriter", ".settings.json.tmp.{pid}.0", true, false},
                      TempRow{"NotOurs", ".settings.json.tmp.backup", false, false}),
    RowName<TempRow>);

// The catalogue: install first, replace second; a bounded number of damaged
// copies; a database missing a table counts as damaged.
class CatalogueInstall : public ::testing::TestWithParam<ActionRow> {};
TEST_P(CatalogueInstall, NeverLosesAWorkingCatalogue) { GetParam().body(); }

// Keeps the beginning of the file, so the SQLite header survives and the file still passes for a
// database until the missing part is needed. ReadAll finishes before WriteAll empties the same
// file.
void Truncate(const fs::path& db, size_t bytes) {
  std::string head = ReadAll(db).substr(0, bytes);
  WriteAll(db, head);
}

INSTANTIATE_TEST_SUITE_P(
    DataHandling, CatalogueInstall,
    ::testing::Values(ActionRow{"TruncatedPackageDoesNotPileUpCopies",
                                [] {
                                  CatalogueFolders f;
                                  Truncate(f.Packaged("Base"), 4096 + 100);
                                  // Six starts are twice the number of copies allowed, so one more
                                  // copy per start would be seen. The return value is dropped
                                  // because the row is about the copies left behind.
                                  for (int start = 0; start < 6; ++start) (void)CatalogueLoader::LoadDatas();
                                  EXPECT_LE(f.CountAside("Base"), 3);
                                }},
                      ActionRow{"DamagedCopiesAreBounded",
                                [] {
                                  CatalogueFolders f;
                                  for (int start = 0; start < 6; ++start) {
                                    // The length 16 is given because the SQLite signature ends in
                                    // a zero byte, which a string made from the literal alone
                                    // would lose. The file is damaged again in each round, since a
                                    // successful load has put a good one in its place.
                                    WriteAll(f.Persistent("Base"),
                                             std::string("SQLite format 3\0", 16) + std::string(5000, 'z'));
                                    EXPECT_TRUE(CatalogueLoader::LoadDatas()) << "start " << start;
                                  }
                                  EXPECT_LE(f.CountAside("Base"), 3);
                                }},
                      ActionRow{"UpgradeKeepsTheWorkingCatalogueWhenThePackageIsBroken",
                                [] {
                                  CatalogueFolders f;
                                  fs::copy_file(kPackage / "Base", f.Persistent("Base"));
                                  fs::copy_file(kPackage / "User", f.Persistent("User"));
                                  // The player's folder already holds working databases and only
                                  // the package is cut short. Songs found after StartUp must come
                                  // from the installed copy, which shows that it was not given up
                                  // for a replacement that cannot be used.
                                  Truncate(f.Packaged("Base"), 4096 + 100);
                                  (void)CatalogueLoader::StartUp();
                                  EXPECT_FALSE(Global::g_DictSongs.empty()) << "the upgrade left no catalogue";
                                  EXPECT_TRUE(fs::exists(f.Persistent("Base")));
                                }},
                      ActionRow{"BaseMissingATableIsReplaced",
                                [] {
                                  CatalogueFolders f;
                                  fs::copy_file(kPackage / "Base", f.Persistent("Base"));
                                  // The file stays a valid database that opens without an error,
                                  // so only a look at its tables can show the damage. One copy set
                                  // aside and a filled shop list show that it was replaced from
                                  // the package.
                                  f.Exec(f.Persistent("Base"), "DROP TABLE Shop");
                                  EXPECT_TRUE(CatalogueLoader::LoadDatas());
                                  EXPECT_FALSE(Global::g_DictShops.empty());
                                  EXPECT_EQ(f.CountAside("Base"), 1);
                                }},
                      // The player's own database keeps its other records: the missing table comes back, empty.
                      ActionRow{"UserMissingATableGetsItBack",
                                [] {
                                  CatalogueFolders f;
                                  fs::copy_file(kPackage / "User", f.Persistent("User"));
                                  // This record marks the player's own data. It has to be there at
                                  // the end, and no copy may be set aside, because replacing User
                                  // as Base is replaced would lose it.
                                  f.Exec(f.Persistent("User"),
                                         "INSERT INTO SongResult (songId, resultLevel, result) VALUES (3, 2, 'A')");
                                  f.Exec(f.Persistent("User"), "DROP TABLE MySong");
                                  EXPECT_TRUE(CatalogueLoader::LoadDatas());
                                  EXPECT_EQ(f.CountAside("User"), 0);
                                  SQLite::Database user(f.Persistent("User").string(), SQLite::OPEN_READONLY);
                                  EXPECT_EQ(user.execAndGet("SELECT count(*) FROM SongResult").getInt(), 1);
                                  EXPECT_EQ(user.execAndGet("SELECT count(*) FROM MySong").getInt(), 0);
                                }}),
    RowName<ActionRow>);

// Settings: written only when changed, merged key by key with what another
// instance wrote meanwhile.
class SettingsMerge : public ::testing::TestWithParam<ActionRow> {};
TEST_P(SettingsMerge, KeepsTheOtherInstancesKeys) { GetParam().body(); }

struct SettingsFolder {
  SettingsFolder() : dir(MakeTempDir("kuvo-fault-prefs-")) {}
  ~SettingsFolder() {
    // Settings are closed before the folder is removed, also when an ASSERT ended the row early;
    // PlayerPrefs is shared by the process and would otherwise stay open for the next row.
    engine::PlayerPrefs::Close();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path file() const { return dir / engine::PlayerPrefs::kFileName; }
  fs::path dir;
};

INSTANTIATE_TEST_SUITE_P(DataHandling, SettingsMerge,
                         ::testing::Values(ActionRow{"AnUnchangedSessionWritesNothing",
                                                     [] {
                                                       SettingsFolder f;
                                                       WriteAll(f.file(), R"({"ints":{"Language":10}})");
                                                       engine::PlayerPrefs::Open(f.dir);
                                                       // Plays the other instance: the file changes on disk
                                                       // after Open has read it. If Save wrote back what it
                                                       // had read, with nothing changed, GuidePlay would be
                                                       // lost.
                                                       WriteAll(f.file(), R"({"ints":{"Language":10,"GuidePlay":1}})");
                                                       engine::PlayerPrefs::Save();
                                                       engine::PlayerPrefs::Close();
                                                       EXPECT_NE(ReadAll(f.file()).find("GuidePlay"), std::string::npos)
                                                           << ReadAll(f.file());
                                                     }},
                                           ActionRow{"AChangedKeyMergesIntoTheNewerFile",
                                                     [] {
                                                       SettingsFolder f;
                                                       WriteAll(f.file(), R"({"ints":{"Language":10}})");
                                                       engine::PlayerPrefs::Open(f.dir);
                                                       WriteAll(f.file(), R"({"ints":{"Language":10,"GuidePlay":1}})");
                                                       engine::PlayerPrefs::SetInt("Language", 40);
                                                       EXPECT_TRUE(engine::PlayerPrefs::Save());
                                                       engine::PlayerPrefs::Close();
                                                       // Opening again makes the checks read from the file
                                                       // and not from the values still in memory. Language
                                                       // must be this session's 40 and GuidePlay the other
                                                       // instance's 1.
                                                       engine::PlayerPrefs::Open(f.dir);
                                                       EXPECT_EQ(engine::PlayerPrefs::GetInt("GuidePlay"), 1);
                                                       EXPECT_EQ(engine::PlayerPrefs::GetInt("Language"), 40);
                                                     }},
                                           ActionRow{"ADeletedKeyStaysDeletedAndOthersStay",
                                                     [] {
                                                       SettingsFolder f;
                                                       WriteAll(f.file(), R"({"ints":{"A":1,"B":2}})");
                                                       engine::PlayerPrefs::Open(f.dir);
                                                       WriteAll(f.file(), R"({"ints":{"A":1,"B":2,"C":3}})");
                                                       // The newer file still holds A, so leaving A out of
                                                       // the merge is not enough; the deletion has to be
                                                       // carried over as a change. B is untouched by either
                                                       // side, and C comes from the other instance.
                                                       engine::PlayerPrefs::DeleteKey("A");
                                                       EXPECT_TRUE(engine::PlayerPrefs::Save());
                                                       engine::PlayerPrefs::Close();
                                                       engine::PlayerPrefs::Open(f.dir);
                                                       EXPECT_FALSE(engine::PlayerPrefs::HasKey("A"));
                                                       EXPECT_EQ(engine::PlayerPrefs::GetInt("B"), 2);
                                                       EXPECT_EQ(engine::PlayerPrefs::GetInt("C"), 3);
                                                     }},
                                           ActionRow{"AKeyTheOtherInstanceDeletedIsNotBroughtBack",
                                                     [] {
                                                       SettingsFolder f;
                                                       WriteAll(f.file(), R"({"ints":{"A":1,"B":2}})");
                                                       engine::PlayerPrefs::Open(f.dir);
                                                       // B disappears from the file while this session
                                                       // still has the 2 it read. Saving must write the
                                                       // changed key A and not the whole set, or B would
                                                       // return.
                                                       WriteAll(f.file(), R"({"ints":{"A":1}})");
                                                       engine::PlayerPrefs::SetInt("A", 5);
                                                       EXPECT_TRUE(engine::PlayerPrefs::Save());
                                                       engine::PlayerPrefs::Close();
                                                       engine::PlayerPrefs::Open(f.dir);
                                                       EXPECT_EQ(engine::PlayerPrefs::GetInt("A"), 5);
                                                       EXPECT_FALSE(engine::PlayerPrefs::HasKey("B"));
                                                     }}),
                         RowName<ActionRow>);

// A long imported song: its first headless play finishes even though the
// analysis takes a while, because the frame limit counts from the song's start.
class LongSong : public ::testing::TestWithParam<ActionRow> {};
TEST_P(LongSong, PlaysToItsEnd) { GetParam().body(); }

INSTANTIATE_TEST_SUITE_P(DataHandling, LongSong,
                         ::testing::Values(ActionRow{
                             "TwentyFiveMinutesImportedFirstPlay",
                             [] {
                               Player p;
                               p.Install();
                               const fs::path audio = p.root() / "long.wav";
                               // The track lasts 1500 seconds, and the run below is allowed 1510,
                               // ten more than the song. That small margin would soon be used up
                               // if the time spent on the analysis counted.
                               WriteClickTrack(audio, 25 * 60.0);
                               p.AddImportedSong(audio);
                               ProcessResult r = p.Run("--headless --mode my --song " + std::to_string(kMySongId) +
                                                           " --autoplay --seconds 1510",
                                                       kLongSongLimitSeconds);
                               EXPECT_EQ(r.status, 0) << r.err.substr(0, 3000);
                               // A grade of none would mean that the limit ended the game before
                               // the song did. The line must also be present, which the check for
                               // "hits=" makes sure of, since the first search succeeds on an
                               // empty line too.
                               EXPECT_EQ(ResultLine(r.out).find("grade=none"), std::string::npos) << r.out;
                               EXPECT_NE(ResultLine(r.out).find("hits="), std::string::npos);
                             }}),
                         RowName<ActionRow>);

}  // namespace
