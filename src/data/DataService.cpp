#include "data/DataService.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Files SQLite keeps beside a database. A hot journal left next to a
// replaced database would be rolled into the new file and corrupt it, so
// they move and vanish together with their database.
constexpr const char* kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};

fs::path WithSuffix(const fs::path& path, const std::string& suffix) { return fs::path(path.string() + suffix); }

// How long a connection waits for another process's lock before it gives up
// with "database is locked": long enough for any write of ours to finish,
// short enough that a frame waiting on it is not a hang.
constexpr int kBusyTimeoutMs = 2000;
// Damaged copies kept for inspection; older ones go.
constexpr int kKeptDamagedCopies = 3;

// The names of the tables a sound copy of `db` holds.
std::vector<std::string> TableNames(SQLite::Database& db) {
  std::vector<std::string> names;
  SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  while (tables.executeStep()) names.push_back(tables.getColumn(0).getString());
  return names;
}

// The packaged database `name`, read whole and checked to be a sound
// database, or DataServiceError. Nothing in the player's folder is touched
// before this succeeded: a broken package must never cost a working copy.
std::string ReadSoundPackage(const std::string& name, const DataFolders& folders) {
  const fs::path source = folders.packagePath / name;
  std::string why;
  std::optional<std::string> bytes = engine::ReadFileBytes(source, &why);
  auto fail = [&](const std::string& message) {
    engine::Log::Error(message);
    throw DataServiceError(message);
  };
  if (!bytes) fail(fmt::format("The packaged database \"{}\" cannot be read from {}: {}", name, source.string(), why));
  static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its terminator
  if (bytes->size() < sizeof(kMagic) || bytes->compare(0, sizeof(kMagic), kMagic, sizeof(kMagic)) != 0) {
    fail(fmt::format("The packaged database \"{}\" at {} is not an SQLite database ({} bytes); nothing was installed",
                     name, source.string(), bytes->size()));
  }
  try {
    SQLite::Database package(source.string(), SQLite::OPEN_READONLY);
    SQLite::Statement check(package, "PRAGMA quick_check(1)");
    const std::string verdict = check.executeStep() ? check.getColumn(0).getString() : std::string("no answer");
    if (verdict != "ok")
      fail(fmt::format("The packaged database \"{}\" is damaged ({}); nothing was installed", name, verdict));
    if (TableNames(package).empty())
      fail(fmt::format("The packaged database \"{}\" holds no tables; nothing was installed", name));
  } catch (const SQLite::Exception& e) {
    fail(fmt::format("The packaged database \"{}\" is damaged ({}); nothing was installed", name, e.what()));
  }
  return std::move(*bytes);
}

// Writes a sound packaged copy to `destination` (atomically: nothing is left
// there unless the whole file was written).
void WritePackagedDatabase(const std::string& name, const std::string& bytes, const fs::path& destination) {
  for (const char* suffix : kSidecarSuffixes) {
    std::error_code ignored;
    fs::remove(WithSuffix(destination, suffix), ignored);
  }
  std::string why;
  if (!engine::WriteFileAtomic(destination, bytes, &why)) {
    const std::string message =
        fmt::format("The database \"{}\" cannot be written to {}: {}", name, destination.string(), why);
    engine::Log::Error(message);
    throw DataServiceError(message);
  }
  engine::Log::Info("Database written");
}

void InstallPackagedDatabase(const std::string& name, const fs::path& destination, const DataFolders& folders) {
  WritePackagedDatabase(name, ReadSoundPackage(name, folders), destination);
}

// Why the open database cannot be used, or nothing when it is sound.
// Errors other than damage (locked, unreadable folder) are raised, so a
// healthy file is never moved because of a passing fault. A copy lacking
// tables of the package is damaged too when it is only read (the catalogue:
// its rows come from the package); a writable one (the player's database)
// gets the missing tables back, empty, so the rest of the player's data stays.
std::optional<std::string> FindDamage(SQLite::Database& db, const std::string& name, const DataFolders& folders,
                                      DataService::Access access) {
  try {
    SQLite::Statement check(db, "PRAGMA quick_check(1)");
    if (!check.executeStep()) return std::string("the integrity check returned nothing");
    const std::string verdict = check.getColumn(0).getString();
    if (verdict != "ok") return "integrity check: " + verdict;
    const std::vector<std::string> present = TableNames(db);
    if (present.empty()) return std::string("it holds no tables");

    std::error_code ec;
    const fs::path packaged = folders.packagePath / name;
    if (!fs::is_regular_file(packaged, ec)) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> missing;  // name, CREATE statement
    try {
      SQLite::Database package(packaged.string(), SQLite::OPEN_READONLY);
      SQLite::Statement tables(package,
                               "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
      while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        if (std::find(present.begin(), present.end(), table) == present.end())
          missing.emplace_back(table, tables.getColumn(1).getString());
      }
    } catch (const SQLite::Exception&) {
      return std::nullopt;  // a broken package says nothing about this copy
    }
    if (missing.empty()) return std::nullopt;
    std::string names;
    for (const auto& [table, sql] : missing) names += (names.empty() ? "" : ", ") + table;
    if (access == DataService::Access::ReadOnly) return "tables missing: " + names;
    SQLite::Transaction repair(db);
    for (const auto& [table, sql] : missing) db.exec(sql);
    repair.commit();
    engine::Log::Warning(
        fmt::format("The database \"{}\" lacked tables ({}); they were created again, empty", name, names));
    return std::nullopt;
  } catch (const SQLite::Exception& e) {
    const int code = e.getErrorCode() & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return std::string(e.what());
    throw;
  }
}

// Moves a damaged database and its sidecars to "<name>.damaged-N" (N one
// above the highest kept) so the player's data is kept for inspection;
// beyond kKeptDamagedCopies the oldest copies go.
fs::path MoveAside(const fs::path& path) {
  const std::string prefix = path.filename().string() + ".damaged-";
  std::vector<int> kept;
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.rfind(prefix, 0) != 0) continue;
    const std::string digits = file.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    kept.push_back(std::stoi(digits));
  }
  std::sort(kept.begin(), kept.end());
  const int next = kept.empty() ? 1 : kept.back() + 1;
  for (size_t i = 0; i + kKeptDamagedCopies <= kept.size(); ++i) {
    const fs::path old = WithSuffix(path, fmt::format(".damaged-{}", kept[i]));
    std::error_code ignored;
    fs::remove(old, ignored);
    for (const char* suffix : kSidecarSuffixes) fs::remove(WithSuffix(old, suffix), ignored);
  }
  const fs::path target = WithSuffix(path, fmt::format(".damaged-{}", next));
  std::error_code error;
  fs::rename(path, target, error);
  if (error) {
    throw DataServiceError(
        fmt::format("The damaged database {} cannot be moved aside: {}", path.string(), error.message()));
  }
  for (const char* suffix : kSidecarSuffixes) {
    const fs::path sidecar = WithSuffix(path, suffix);
    if (fs::exists(sidecar)) fs::rename(sidecar, WithSuffix(target, suffix), error);
  }
  return target;
}

SQLite::Database OpenConnection(const fs::path& path, DataService::Access access) {
  // Never the create flag: the file was put in place just before, and an
  // empty database created by accident would hide the packaged tables.
  const int flags = access == DataService::Access::ReadOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE;
  SQLite::Database db(path.string(), flags);
  db.setBusyTimeout(kBusyTimeoutMs);
  return db;
}

SQLite::Database OpenDatabaseFile(const std::string& name, const fs::path& path, const DataFolders& folders,
                                  DataService::Access access) {
  if (!fs::exists(path)) {
    engine::Log::Info("Database not in Persistent path");
    InstallPackagedDatabase(name, path, folders);
  }
  std::optional<std::string> damage;
  try {
    SQLite::Database db = OpenConnection(path, access);
    damage = FindDamage(db, name, folders, access);
    if (!damage) return db;
  } catch (const SQLite::Exception& e) {
    throw DataServiceError(
        fmt::format("The database \"{}\" at {} cannot be opened: {}", name, path.string(), e.what()));
  }
  // The replacement first: with a broken package the damaged copy stays
  // where it is rather than a new one being set aside at every start.
  const std::string fresh = ReadSoundPackage(name, folders);
  const fs::path keptAt = MoveAside(path);
  engine::Log::Error(
      fmt::format("The database \"{}\" is damaged ({}); it was moved to {} and a fresh copy is installed", name,
                  *damage, keptAt.string()));
  WritePackagedDatabase(name, fresh, path);
  SQLite::Database db = OpenConnection(path, access);
  if (auto again = FindDamage(db, name, folders, access)) {
    throw DataServiceError(fmt::format("The packaged database \"{}\" is damaged too: {}", name, *again));
  }
  return db;
}

}  // namespace

DataService::DataService(const std::string& DatabaseName, Access access)
    : DataService(DatabaseName, DataFolders::Current(), access) {}

DataService::DataService(const std::string& DatabaseName, const DataFolders& folders, Access access)
    : name_(DatabaseName),
      path_(folders.persistentDataPath / DatabaseName),
      db_(OpenDatabaseFile(DatabaseName, path_, folders, access)) {}

std::map<int32_t, Song> DataService::GetSongs() { return ReadMap<Song>(); }
std::map<int32_t, Shop> DataService::GetShops() { return ReadMap<Shop>(); }
std::map<int32_t, UserSong> DataService::GetUserSongs() { return ReadMap<UserSong>(); }
std::map<int32_t, MySong> DataService::GetMySongs() { return ReadMap<MySong>(); }
std::map<int32_t, MySongInfo> DataService::GetMySongInfos() { return ReadMap<MySongInfo>(); }
std::map<int32_t, DanceSkin> DataService::GetDanceSkin() { return ReadMap<DanceSkin>(); }

void DataService::Fail(const std::string& what, const std::exception& cause) const {
  throw DataServiceError(fmt::format("{}: {} failed: {}", name_, what, cause.what()));
}

bool DataService::Exists(const std::string& DatabaseName) { return Exists(DatabaseName, DataFolders::Current()); }

bool DataService::Exists(const std::string& DatabaseName, const DataFolders& folders) {
  std::error_code error;
  return fs::is_regular_file(folders.persistentDataPath / DatabaseName, error);
}

void DataService::DelateDataBase(const std::string& DatabaseName) {
  DelateDataBase(DatabaseName, DataFolders::Current());
}

void DataService::DelateDataBase(const std::string& DatabaseName, const DataFolders& folders) {
  const fs::path path = folders.persistentDataPath / DatabaseName;
  std::error_code error;
  fs::remove(path, error);
  if (error) {
    throw DataServiceError(fmt::format("The database {} cannot be deleted: {}", path.string(), error.message()));
  }
  for (const char* suffix : kSidecarSuffixes) fs::remove(WithSuffix(path, suffix), error);
}

void DataService::InstallFromPackage(const std::string& DatabaseName) {
  InstallFromPackage(DatabaseName, DataFolders::Current());
}

void DataService::InstallFromPackage(const std::string& DatabaseName, const DataFolders& folders) {
  InstallPackagedDatabase(DatabaseName, folders.persistentDataPath / DatabaseName, folders);
}
