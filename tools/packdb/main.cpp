// packdb: builds a packaged SQLite database from its SQL source and, for the
// catalogue, the shared song list. Each statement runs on its own so an
// error names its line; the database is assembled in a temporary file and
// renamed into place only when every step succeeded, so a failed build
// never leaves a half-made database for the game to copy.
//
//   packdb --sql Base.sql [--songs songs.json] --out generated/package/Base
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Carries a message ready to print; main catches it as a std::exception and turns it into exit
// code 1.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An empty file gives an empty string and no error: inserting nothing marks the output stream as
// failed, not the input stream that is tested here.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(fmt::format("cannot open {}", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw BuildError(fmt::format("cannot read {}", path.string()));
  return text.str();
}

// Owns one SQLite handle and turns its errors into BuildError. Statements prepared through get()
// must be finalized before Close(), because sqlite3_close refuses a handle that still has some.
class Connection {
public:
  explicit Connection(const fs::path& path) {
    if (sqlite3_open_v2(path.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // SQLite normally hands back a handle even when opening fails. It holds the error text,
      // which is copied before closing frees it, and it must be closed here because the destructor
      // does not run after a throwing constructor.
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw BuildError(fmt::format("cannot create {}: {}", path.string(), why));
    }
  }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Close() {
    if (db_ && sqlite3_close(db_) != SQLITE_OK) {
      throw BuildError(fmt::format("closing the database failed: {}", sqlite3_errmsg(db_)));
    }
    // Makes a second call do nothing, so the destructor can follow an explicit Close().
    db_ = nullptr;
  }

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // The message belongs to SQLite's allocator, so it is copied before being freed.
      std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw BuildError(fmt::format("{}: {}", sql, why));
    }
  }

  // Runs every statement of a script, naming the script line of a failure.
  void RunScript(const std::string& script, const std::string& scriptName) {
    const char* cursor = script.c_str();
    // Each prepare call compiles one statement and points tail at the text after it, which is
    // where the next round starts.
    while (*cursor != '\0') {
      const char* tail = nullptr;
      sqlite3_stmt* statement = nullptr;
      const int line = 1 + static_cast<int>(std::count(script.c_str(), cursor, '\n'));
      if (sqlite3_prepare_v2(db_, cursor, -1, &statement, &tail) != SQLITE_OK) {
        throw BuildError(
            fmt::format("{}:{}: {}", scriptName, FirstCodeLine(script, cursor, line), sqlite3_errmsg(db_)));
      }
      // A null statement without an error means this piece held no SQL, such as a comment at the
      // end of the script.
      if (statement != nullptr) {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        // Finalized before the throw so that the statement does not leak. Finalizing reports the
        // same failure again, so sqlite3_errmsg still describes it.
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
          throw BuildError(
              fmt::format("{}:{}: {}", scriptName, FirstCodeLine(script, cursor, line), sqlite3_errmsg(db_)));
        }
      }
      cursor = tail;
    }
  }

  sqlite3* get() { return db_; }

private:
  // Line of the first character that is not blank or comment, for messages.
  static int FirstCodeLine(const std::string& script, const char* from, int line) {
    const char* end = script.c_str() + script.size();
    while (from < end) {
      if (*from == '\n') {
        // Also reached after a "--" comment, whose loop stops on the newline and leaves it to be
        // counted here.
        ++line;
        ++from;
      } else if (std::isspace(static_cast<unsigned char>(*from))) {
        ++from;
      } else if (from + 1 < end && from[0] == '-' && from[1] == '-') {
        while (from < end && *from != '\n') ++from;
      } else {
        break;
      }
    }
    return line;
  }

  sqlite3* db_ = nullptr;
};

// One prepared statement reused for many rows: bind the values with chained Int and Text calls,
// indexes starting at 1, then call Run. The connection is borrowed, so an Insert must be destroyed
// before that connection is closed.
class Insert {
public:
  Insert(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      throw BuildError(fmt::format("{}: {}", sql, sqlite3_errmsg(db)));
    }
  }
  ~Insert() { sqlite3_finalize(statement_); }
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  Insert& Int(int index, long long value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Insert& Text(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the string need not outlive
    // it.
    Check(sqlite3_bind_text(statement_, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
  }
  void Run(const std::string& what) {
    if (sqlite3_step(statement_) != SQLITE_DONE) {
      throw BuildError(fmt::format("{}: {}", what, sqlite3_errmsg(db_)));
    }
    // A statement must be reset before it can be bound again. Clearing the bindings means a
    // parameter forgotten in the next row becomes NULL instead of repeating the old value.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw BuildError(fmt::format("binding failed: {}", sqlite3_errmsg(db_)));
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// The name is the file stem from which the paths are built, while displayName is what lands in the
// songName column. Tempo and length are checked while reading but not kept.
struct SongEntry {
  int id = 0;
  std::string name;
  std::string displayName;
  std::string artist;
  std::string preview;
  int difficulty = 0;
  int bpmCorrection = 0;
  bool hasProcessFile = false;
};

// Programs start in the C locale, where isalnum accepts just ASCII letters and digits. Slashes and
// dots are refused, so a stem cannot bring in a folder or an extension. The empty test is needed
// because all_of is true for an empty string.
bool IsFileStem(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// Stops at the first bad entry, so the caller gets either the complete list in file order or an
// exception.
std::vector<SongEntry> ReadSongList(const fs::path& path) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(ReadText(path));
  } catch (const nlohmann::json::exception& e) {
    throw BuildError(fmt::format("{}: {}", path.string(), e.what()));
  }
  if (!document.contains("songs") || !document["songs"].is_array()) {
    throw BuildError(fmt::format("{}: expected an object with a \"songs\" array", path.string()));
  }
  std::vector<SongEntry> songs;
  std::set<int> ids;
  std::set<std::string> names;
  std::set<int> bpms;
  for (const nlohmann::json& item : document["songs"]) {
    SongEntry song;
    int bpm = 0;
    int length = 0;
    try {
      song.id = item.at("id").get<int>();
      song.name = item.at("name").get<std::string>();
      song.displayName = item.at("displayName").get<std::string>();
      song.artist = item.at("artist").get<std::string>();
      song.preview = item.at("preview").get<std::string>();
      song.difficulty = item.at("difficulty").get<int>();
      song.bpmCorrection = item.at("bpmCorrection").get<int>();
      // The one optional field: when missing it counts as false, but a value of the wrong type
      // still throws, as at() does for a missing field.
      song.hasProcessFile = item.value("hasProcessFile", false);
      bpm = item.at("bpm").get<int>();
      length = item.at("lengthSeconds").get<int>();
    } catch (const nlohmann::json::exception& e) {
      throw BuildError(fmt::format("{}: song entry {}: {}", path.string(), item.dump(), e.what()));
    }
    const std::string where = fmt::format("{}: song {} ({})", path.string(), song.id, song.name);
    // insert() tests and records the id in one step; its second result is false for an id already
    // seen. Names and tempos below use the same pattern.
    if (song.id <= 0 || !ids.insert(song.id).second) throw BuildError(where + ": id missing or repeated");
    if (!IsFileStem(song.name) || !names.insert(song.name).second) {
      throw BuildError(where + ": name must be a unique ASCII file stem");
    }
    if (!IsFileStem(song.preview)) throw BuildError(where + ": preview must be an ASCII file stem");
    if (song.difficulty < 1 || song.difficulty > 5) throw BuildError(where + ": difficulty outside 1..5");
    // Both limits are allowed, and since no tempo may repeat, a list can hold at most 86 songs
    // (175 - 90 + 1).
    if (bpm < 90 || bpm > 175 || !bpms.insert(bpm).second) {
      throw BuildError(where + ": bpm outside 90..175 or repeated");
    }
    if (length < 60 || length > 150) throw BuildError(where + ": length outside 60..150 s");
    songs.push_back(std::move(song));
  }
  return songs;
}

// Song rows, and the CopyFile rows that place the prepared analysis files in
// the "process" folder (numbered after any CopyFile rows of the script).
void InsertSongs(Connection& db, const std::vector<SongEntry>& songs) {
  // The bind indexes below follow this column order. A song named "song01" gets "Music/song01",
  // "song01.json" and "Camera/song01" as its paths.
  Insert song(db.get(),
              "INSERT INTO Song (id, songName, songArtist, songLoadPath, processFilePath, "
              "cameraPath, difficulty, testSong, bpmCorrection) VALUES (?,?,?,?,?,?,?,?,?)");
  for (const SongEntry& s : songs) {
    song.Int(1, s.id)
        .Text(2, s.displayName)
        .Text(3, s.artist)
        .Text(4, "Music/" + s.name)
        .Text(5, s.name + ".json")
        .Text(6, "Camera/" + s.name)
        .Int(7, s.difficulty)
        .Text(8, s.preview)
        .Int(9, s.bpmCorrection)
        .Run(fmt::format("song {}", s.id));
  }
  long long nextId = 1;
  {
    sqlite3_stmt* query = nullptr;
    // max(id) is NULL for an empty table, which coalesce turns into 0, so numbering starts at 1;
    // with a highest id of 7 it starts at 8. The script must have run first, or the table does not
    // exist.
    if (sqlite3_prepare_v2(db.get(), "SELECT coalesce(max(id), 0) + 1 FROM CopyFile", -1, &query, nullptr) !=
        SQLITE_OK) {
      throw BuildError(fmt::format("the script must create CopyFile: {}", sqlite3_errmsg(db.get())));
    }
    if (sqlite3_step(query) == SQLITE_ROW) nextId = sqlite3_column_int64(query, 0);
    sqlite3_finalize(query);
  }
  Insert copy(db.get(), "INSERT INTO CopyFile (id, filename, filepath) VALUES (?,?,?)");
  for (const SongEntry& s : songs) {
    if (!s.hasProcessFile) continue;
    // The number advances only for songs that have a file, so the new ids have no gaps.
    copy.Int(1, nextId++).Text(2, s.name + ".json").Text(3, "process").Run("copy file of " + s.name);
  }
}

// Both inputs are read and checked before the disk is touched, so a bad song list leaves an
// earlier database in place.
void Build(const fs::path& sqlPath, const fs::path* songsPath, const fs::path& out) {
  const std::string script = ReadText(sqlPath);
  std::vector<SongEntry> songs;
  if (songsPath) songs = ReadSongList(*songsPath);

  fs::create_directories(out.parent_path());
  // Placed beside the target so that the final rename stays within one file system and can replace
  // the old file in one step.
  const fs::path temporary = fs::path(out.string() + ".building");
  // A file left by an interrupted run would otherwise be opened as an existing database, and its
  // tables would clash with the script's.
  fs::remove(temporary);
  try {
    {
      Connection db(temporary);
      db.Exec("PRAGMA journal_mode = DELETE");
      // Script and songs share this transaction, so the script must not contain its own BEGIN or
      // COMMIT.
      db.Exec("BEGIN");
      db.RunScript(script, sqlPath.filename().string());
      if (songsPath) InsertSongs(db, songs);
      db.Exec("COMMIT");
      // VACUUM cannot run inside a transaction, hence its place after the COMMIT.
      db.Exec("VACUUM");
      sqlite3_stmt* check = nullptr;
      sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &check, nullptr);
      std::string verdict = "no answer";
      // A sound database answers with the single row "ok"; otherwise the first problem found goes
      // into the error. If the check cannot run, "no answer" stays and fails the build too.
      if (check && sqlite3_step(check) == SQLITE_ROW) {
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      }
      sqlite3_finalize(check);
      if (verdict != "ok") throw BuildError("integrity check: " + verdict);
      // Closed by hand so that an error here stops the build before the rename below.
      db.Close();
    }
    fs::rename(temporary, out);
  } catch (...) {
    std::error_code ignored;
    // The error_code form does not throw, so a failed cleanup cannot hide the original error,
    // which is passed on next.
    fs::remove(temporary, ignored);
    throw;
  }
}

}  // namespace

// Exit codes are 0 for success, 1 for a failed build and 2 for wrong arguments. An option given
// last without its value matches none of the branches and is reported as unknown.
int main(int argc, char** argv) {
  fs::path sql;
  fs::path songs;
  fs::path out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 < argc && arg == "--sql") {
      sql = argv[++i];
    } else if (i + 1 < argc && arg == "--songs") {
      songs = argv[++i];
    } else if (i + 1 < argc && arg == "--out") {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "packdb: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (sql.empty() || out.empty()) {
    std::fprintf(stderr, "usage: packdb --sql FILE.sql [--songs songs.json] --out DATABASE\n");
    return 2;
  }
  try {
    // An empty path means --songs was not given; Build then receives null and runs the script
    // alone.
    Build(sql, songs.empty() ? nullptr : &songs, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "packdb: %s: %s\n", out.string().c_str(), e.what());
    return 1;
  }
  return 0;
}
