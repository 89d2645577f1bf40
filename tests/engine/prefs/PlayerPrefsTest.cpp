/*
 * Checks how the settings store keeps values in memory, writes them to settings.json and reads
 * them back, including after damage and failed writes. PlayerPrefs is static, so the tests share
 * one store: the fixture gives each test a new temporary folder and closes the store before
 * deleting it. A typical test opens the folder, sets values, saves or flushes, and calls Reopen,
 * so that later reads have to come from the file. Problems are observed through a LogCapture,
 * which has to exist before the call whose messages it should hold.
 */
#include "engine/prefs/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/AtomicFile.h"

namespace {
namespace fs = std::filesystem;
using engine::PlayerPrefs;

// A file that cannot be read gives a marker text, so a comparison fails with a readable message
// instead of dereferencing an empty optional.
std::string ReadText(const fs::path& path) {
  auto bytes = engine::ReadFileBytes(path);
  return bytes ? *bytes : std::string("<missing>");
}

void WriteText(const fs::path& path, const std::string& text) {
  // Binary mode writes the bytes unchanged, which the cases with NUL and non-UTF-8 content depend
  // on.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::set<std::string> FileNames(const fs::path& dir) {
  // Directory order is unspecified; a sorted set lets a test compare the complete folder content
  // with a fixed list.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class PlayerPrefsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in this buffer with a unique suffix, so the text
    // must be a writable string and is copied to dir only afterwards.
    std::string pattern = (fs::temp_directory_path() / "kuvo-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The store outlives the fixture, so it is closed while its folder still exists. Without this
    // the next test would start with an open folder, and SaveWithoutAnOpenFolderFails depends on
    // there being none.
    PlayerPrefs::Close();
    std::error_code ec;
    // The error_code overload reports a failed clean-up without throwing out of TearDown.
    fs::remove_all(dir, ec);
  }

  fs::path file() const { return dir / "settings.json"; }
  void Reopen() {
    PlayerPrefs::Close();
    PlayerPrefs::Open(dir);
  }

  fs::path dir;
};

TEST_F(PlayerPrefsTest, OpeningAFolderWithoutAFileStartsEmptyAndWritesNothing) {
  engine::LogCapture log;
  PlayerPrefs::Open(dir);
  EXPECT_EQ(PlayerPrefs::FilePath(), file());
  EXPECT_FALSE(PlayerPrefs::HasKey("Language"));
  EXPECT_EQ(PlayerPrefs::GetInt("Language", 10), 10);
  EXPECT_EQ(PlayerPrefs::GetFloat("Volume", 0.5f), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetString("Name", "none"), "none");
  // The getters above were asked for absent keys with defaults. If a default were stored as a
  // value, this flush would create the file.
  PlayerPrefs::FlushIfDirty();
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PlayerPrefsTest, EveryKindOfValueSurvivesSaveAndReopen) {
  struct IntCase {
    const char* key;
    int value;
  };
  struct FloatCase {
    const char* key;
    float value;
  };
  struct StringCase {
    const char* key;
    std::string value;
  };
  // Both ends of the int range and an empty key are legal. An int read back through a float would
  // lose the maximum, 2147483647, which float cannot hold exactly.
  const IntCase ints[] = {{"zero", 0},
                          {"negative", -7},
                          {"min", std::numeric_limits<int>::min()},
                          {"max", std::numeric_limits<int>::max()},
                          {"", 3}};
  // 0.1f needs enough digits in the text to come back as the same float, 1e-38f lies below the
  // smallest normal float, and JSON has no number literal for the infinities.
  const FloatCase floats[] = {{"tenth", 0.1f},
                              {"negativeZero", -0.0f},
                              {"tiny", 1e-38f},
                              {"huge", 3.4e38f},
                              {"whole", 2.0f},
                              {"inf", std::numeric_limits<float>::infinity()},
                              {"-inf", -std::numeric_limits<float>::infinity()}};
  // The text "10" must stay a string and not turn into a number. The NUL case passes its length of
  // 3, because the constructor would otherwise stop after "a".
  const StringCase strings[] = {{"empty", ""},
                                {"chinese", "获取时间失败"},
                                {"quotes", "say \"hi\"\\ \n\t"},
                                {"digits", "10"},
                                {"nul", std::string("a\0b", 3)}};
  PlayerPrefs::Open(dir);
  for (const auto& c : ints) PlayerPrefs::SetInt(c.key, c.value);
  for (const auto& c : floats) PlayerPrefs::SetFloat(c.key, c.value);
  for (const auto& c : strings) PlayerPrefs::SetString(c.key, c.value);
  // NaN is unequal to itself, so it cannot sit in the table that is compared with EXPECT_EQ; isnan
  // checks it at the end.
  PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(PlayerPrefs::Save());

  Reopen();

  // The default 99 is none of the stored ints, so a lost key cannot pass as a stored value.
  for (const auto& c : ints) EXPECT_EQ(PlayerPrefs::GetInt(c.key, 99), c.value) << c.key;
  for (const auto& c : floats) {
    const float got = PlayerPrefs::GetFloat(c.key, 99.0f);
    EXPECT_EQ(got, c.value) << c.key;
    // -0.0f == 0.0f is true, so only the sign bit shows whether the minus sign survived.
    EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.key;
  }
  for (const auto& c : strings) EXPECT_EQ(PlayerPrefs::GetString(c.key, "x"), c.value) << c.key;
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan", 1.0f)));
}

TEST_F(PlayerPrefsTest, AGetterOfAnotherTypeReturnsItsDefault) {
  PlayerPrefs::Open(dir);
  PlayerPrefs::SetInt("int", 5);
  PlayerPrefs::SetFloat("float", 2.5f);
  PlayerPrefs::SetString("string", "7");
  PlayerPrefs::Save();

  // The first pass reads what the setters left in memory. The Reopen at the end of the loop body
  // makes the second pass read what the file gave back.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "in memory" : "after reopening");
    // There is no conversion between types: the int 5 is not offered as 5.0f, and the string "7"
    // is not parsed as a number.
    EXPECT_EQ(PlayerPrefs::GetFloat("int", -1.0f), -1.0f);
    EXPECT_EQ(PlayerPrefs::GetString("int", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("float", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("float", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("string", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("string", -1.0f), -1.0f);
    // Reading with the matching getters last shows that the refused reads above did not disturb
    // the stored values.
    EXPECT_EQ(PlayerPrefs::GetInt("int", -1), 5);
    EXPECT_EQ(PlayerPrefs::GetFloat("float", -1.0f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("string", "d"), "7");
    Reopen();
  }
}

TEST_F(PlayerPrefsTest, TheFileKeepsAWholeFloatAFloat) {
  PlayerPrefs::Open(dir);
  PlayerPrefs::SetFloat("speed", 2.0f);
  PlayerPrefs::SetInt("count", 2);
  PlayerPrefs::Save();

  // The raw file is parsed because the getters would hide the difference. The parser reports a
  // float for "2.0" but an integer for "2", so the fraction has to be written even for a whole
  // value.
  const auto json = nlohmann::json::parse(ReadText(file()));
  EXPECT_TRUE(json["floats"]["speed"].is_number_float());
  EXPECT_TRUE(json["ints"]["count"].is_number_integer());
}

TEST_F(PlayerPrefsTest, SettingAnotherTypeReplacesTheValue) {
  PlayerPrefs::Open(dir);
  PlayerPrefs::SetInt("key", 1);
  // A key holds one value of one type. The string must remove the int, or the file would carry the
  // key in two sections.
  PlayerPrefs::SetString("key", "text");
  PlayerPrefs::Save();
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetString("key"), "text");
  EXPECT_EQ(PlayerPrefs::GetInt("key", -1), -1);
}

TEST_F(PlayerPrefsTest, DeletionsAreSavedToo) {
  PlayerPrefs::Open(dir);
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetInt("b", 2);
  PlayerPrefs::Save();
  PlayerPrefs::DeleteKey("a");
  // FlushIfDirty writes only when something is pending, so this also proves that a deletion counts
  // as a change.
  PlayerPrefs::FlushIfDirty();
  Reopen();
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_TRUE(PlayerPrefs::HasKey("b"));

  PlayerPrefs::DeleteAll();
  PlayerPrefs::FlushIfDirty();
  Reopen();
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
}

TEST_F(PlayerPrefsTest, FlushWritesOnlyAfterAChange) {
  PlayerPrefs::Open(dir);
  PlayerPrefs::SetInt("Pysical", 20);
  PlayerPrefs::FlushIfDirty();
  ASSERT_TRUE(fs::exists(file()));

  // With the file gone, a flush that rewrote it would show.
  fs::remove(file());
  // The actions are plain function pointers, so their lambdas can capture nothing and reach the
  // store through its static functions.
  struct Step {
    const char* what;
    void (*action)();
    bool writes;
  };
  // The steps build on one another: 20 is stored on entry, so setting 20 changes nothing, while
  // setting 19 is a change and must write.
  const Step steps[] = {
      {"nothing changed", [] {}, false},
      {"the same value set again", [] { PlayerPrefs::SetInt("Pysical", 20); }, false},
      {"a missing key deleted", [] { PlayerPrefs::DeleteKey("absent"); }, false},
      {"a new value", [] { PlayerPrefs::SetInt("Pysical", 19); }, true},
      {"the same NaN set twice",
       [] {
         // The first NaN is a real change, and its file is flushed and removed inside the step.
         // The second must count as the same value, although a plain comparison finds NaN unequal
         // to NaN and would write again.
         PlayerPrefs::SetFloat("nan", std::nanf(""));
         PlayerPrefs::FlushIfDirty();
         fs::remove(PlayerPrefs::FilePath());
         PlayerPrefs::SetFloat("nan", std::nanf(""));
       },
       false},
  };
  for (const auto& step : steps) {
    step.action();
    PlayerPrefs::FlushIfDirty();
    EXPECT_EQ(fs::exists(file()), step.writes) << step.what;
    // Removing an absent file is not an error, so each step starts without the file whether or not
    // the last one wrote it.
    fs::remove(file());
  }
}

TEST_F(PlayerPrefsTest, AFrameInWhichAValueChangedEndsWithTheWrite) {
  PlayerPrefs::Open(dir);
  engine::World::Get().Step(1.0 / 60.0);
  EXPECT_FALSE(fs::exists(file()));

  PlayerPrefs::SetInt("GuidePlay", 1);
  // No save or flush is called here; the write has to come from the frame step itself.
  engine::World::Get().Step(1.0 / 60.0);

  ASSERT_TRUE(fs::exists(file()));
  EXPECT_EQ(nlohmann::json::parse(ReadText(file()))["ints"]["GuidePlay"], 1);
}

TEST_F(PlayerPrefsTest, UnreadableFilesAreKeptAsideAndDefaultsUsed) {
  struct Case {
    const char* what;
    std::string content;
  };
  // "[1, 2]" and "42" are valid JSON but not an object with sections, so they are treated like
  // text that does not parse.
  const Case cases[] = {
      {"empty", ""},
      {"only blanks", " \n\t "},
      {"not JSON", "Language=10"},
      {"cut short", "{\"ints\": {\"Language\": 1"},
      {"an array", "[1, 2]"},
      {"a number", "42"},
      {"binary", std::string("\0\xff\xfe", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerPrefs::Close();
    // The copy kept by the previous case must go too, or this case's copy would get a numbered
    // name. FileNames has finished listing the folder before the first removal.
    for (const auto& name : FileNames(dir)) fs::remove(dir / name);
    WriteText(file(), c.content);
    engine::LogCapture log;

    PlayerPrefs::Open(dir);

    EXPECT_FALSE(PlayerPrefs::HasKey("Language"));
    EXPECT_TRUE(log.Contains("it was kept as " + (dir / "settings.json.corrupt").string()));
    EXPECT_EQ(log.Entries().at(0).level, engine::LogLevel::Error);
    // The bad file is moved and not copied, so its old name is free for the next save.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(ReadText(dir / "settings.json.corrupt"), c.content);

    PlayerPrefs::SetInt("Language", 3);
    ASSERT_TRUE(PlayerPrefs::Save());
    // Saving new values must leave the kept copy as it was.
    EXPECT_EQ(ReadText(dir / "settings.json.corrupt"), c.content);
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("Language"), 3);
  }
}

TEST_F(PlayerPrefsTest, OlderCorruptCopiesAreNotOverwritten) {
  WriteText(dir / "settings.json.corrupt", "first");
  WriteText(dir / "settings.json.corrupt.1", "second");
  WriteText(file(), "third");

  PlayerPrefs::Open(dir);

  EXPECT_EQ(ReadText(dir / "settings.json.corrupt"), "first");
  EXPECT_EQ(ReadText(dir / "settings.json.corrupt.1"), "second");
  // The names ".corrupt" and ".corrupt.1" are taken, so the third copy gets the next free number,
  // 2.
  EXPECT_EQ(ReadText(dir / "settings.json.corrupt.2"), "third");
}

TEST_F(PlayerPrefsTest, ADamagedFileKeepsItsReadableEntries) {
  // "big" exceeds the int maximum of 2147483647, "fraction" is not whole, and "text", "bad" and
  // "number" hold the wrong JSON type. "whole" is fine, since an integer 2 converts to 2.0f.
  // "Pysical" appears in two sections, and the int is the one that stays.
  const std::string damaged = R"({
    "ints": {"Pysical": 12, "big": 3000000000, "fraction": 1.5, "text": "1"},
    "floats": {"volume": 0.25, "whole": 2, "bad": "loud", "Pysical": 1.0},
    "strings": {"Language": "10", "number": 10},
    "extra": {}
  })";
  WriteText(file(), damaged);
  engine::LogCapture log;

  PlayerPrefs::Open(dir);

  EXPECT_EQ(PlayerPrefs::GetInt("Pysical"), 12);
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetFloat("whole"), 2.0f);
  EXPECT_EQ(PlayerPrefs::GetString("Language"), "10");
  for (const char* dropped : {"big", "fraction", "text", "bad", "number"}) {
    EXPECT_FALSE(PlayerPrefs::HasKey(dropped)) << dropped;
  }
  // The dropped entries share one warning, so a badly damaged file does not flood the log.
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Warning);
  for (const char* reason : {"\"big\"", "\"fraction\"", "\"bad\"", "\"number\"", "\"Pysical\" is stored more than once",
                             "unknown section \"extra\""}) {
    EXPECT_TRUE(log.Contains(reason)) << reason;
  }
  // Entries were dropped on loading, so the complete original is kept as a copy before anything is
  // rewritten.
  EXPECT_EQ(ReadText(dir / "settings.json.corrupt"), damaged);

  // The survivors are written back without waiting for another change.
  PlayerPrefs::FlushIfDirty();
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetInt("Pysical"), 12);
  EXPECT_EQ(PlayerPrefs::GetString("Language"), "10");
  // The rewritten file loaded without complaint, so the second opening made no further copy.
  EXPECT_FALSE(fs::exists(dir / "settings.json.corrupt.1"));
}

// Lowers the process's file size limit so that writes past `bytes` fail with
// EFBIG, the way a full disk fails a write half-way.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ ends the process by default. With the signal ignored, the write returns an error
    // that the code under test can handle.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not undo a lowered hard limit.
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // The handler comes back after the limit, so no write can meet the lowered limit while the
    // signal is deadly again.
    std::signal(SIGXFSZ, previousHandler_);
  }

private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(PlayerPrefsTest, AWriteThatFailsHalfWayLeavesTheOldFileAndNoTemporaryFile) {
  PlayerPrefs::Open(dir);
  PlayerPrefs::SetString("Language", "10");
  ASSERT_TRUE(PlayerPrefs::Save());
  const std::string before = ReadText(file());
  engine::LogCapture log;

  // 65536 characters against a limit of 4096 bytes: the write starts and then fails part-way.
  PlayerPrefs::SetString("big", std::string(64 * 1024, 'x'));
  {
    // The limit holds for the whole process, so the block ends it before anything else needs to
    // write.
    FileSizeLimit limit(4096);
    EXPECT_FALSE(PlayerPrefs::Save());
    // This second attempt fails as well but must add no log entry; the count of one below depends
    // on it.
    PlayerPrefs::FlushIfDirty();
  }

  EXPECT_EQ(ReadText(file()), before);
  EXPECT_EQ(FileNames(dir), std::set<std::string>{"settings.json"});
  EXPECT_EQ(log.Entries().size(), 1u) << "a failing write is logged once";
  EXPECT_TRUE(log.Contains("Cannot save the settings"));

  // The change stays pending and goes out once writing works again.
  PlayerPrefs::FlushIfDirty();
  EXPECT_TRUE(log.Contains("Settings saved again"));
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetString("big").size(), 64u * 1024u);
}

TEST_F(PlayerPrefsTest, AFolderThatCannotBeCreatedFailsTheSaveButKeepsTheValues) {
  WriteText(dir / "plain-file", "not a folder");
  // A path below a plain file cannot be created, whoever runs the test; removed permissions would
  // not stop a root user.
  PlayerPrefs::Open(dir / "plain-file" / "data");
  engine::LogCapture log;

  PlayerPrefs::SetInt("Pysical", 20);
  EXPECT_FALSE(PlayerPrefs::Save());

  EXPECT_TRUE(log.Contains("Cannot save the settings"));
  EXPECT_EQ(PlayerPrefs::GetInt("Pysical"), 20);
  EXPECT_EQ(ReadText(dir / "plain-file"), "not a folder");
}

TEST_F(PlayerPrefsTest, ASettingsPathThatIsNotAFileIsNeitherReadNorReplaced) {
  // A folder now occupies the name of the settings file, so the path exists but cannot be read as
  // a file. The file inside it reveals any attempt to replace it.
  fs::create_directory(file());
  WriteText(file() / "inside", "kept");
  engine::LogCapture log;

  PlayerPrefs::Open(dir);
  PlayerPrefs::SetInt("Pysical", 20);

  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_EQ(PlayerPrefs::GetInt("Pysical"), 20);
  EXPECT_TRUE(log.Contains("Cannot read the settings file"));
  EXPECT_EQ(ReadText(file() / "inside"), "kept");
}

TEST_F(PlayerPrefsTest, TextThatIsNotUtf8IsRefused) {
  PlayerPrefs::Open(dir);
  engine::LogCapture log;
  struct Case {
    const char* what;
    std::string key;
    std::string value;
  };
  // 0xFF never occurs in UTF-8, E4 B8 lacks its third byte, C0 AF encodes "/" in two bytes instead
  // of one, ED A0 80 is the surrogate U+D800, and 0x80 is a continuation byte with nothing before
  // it.
  const Case cases[] = {
      {"stray byte in the text", "k1", "\xff"},
      {"cut sequence in the text", "k2", "\xe4\xb8"},
      {"overlong encoding", "k3", "\xc0\xaf"},
      {"surrogate", "k4", "\xed\xa0\x80"},
      {"bad key", "\x80", "fine"},
  };
  for (const auto& c : cases) {
    PlayerPrefs::SetString(c.key, c.value);
    EXPECT_FALSE(PlayerPrefs::HasKey(c.key)) << c.what;
  }
  EXPECT_EQ(log.Count("Setting not stored: its text is not UTF-8 text"), 4u);
  EXPECT_EQ(log.Count("Setting not stored: its key is not UTF-8 text"), 1u);
  // A valid text of multi-byte characters is still accepted after the refusals.
  PlayerPrefs::SetString("k5", "获取时间失败 ok");
  EXPECT_TRUE(PlayerPrefs::HasKey("k5"));
}

TEST_F(PlayerPrefsTest, OpeningAnotherFolderFirstWritesPendingChangesToTheFirst) {
  const fs::path other = dir / "other";
  PlayerPrefs::Open(dir);
  PlayerPrefs::SetInt("a", 1);

  // Open is called with no save or close before it, so writing the pending change to the first
  // folder is up to Open.
  PlayerPrefs::Open(other);
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
}

TEST_F(PlayerPrefsTest, SaveWithoutAnOpenFolderFails) {
  engine::LogCapture log;
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_TRUE(log.Contains("no settings folder is open"));
}

}  // namespace
