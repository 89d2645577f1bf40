#include "data/DataService.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <optional>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Files SQLite keeps beside a database. A hot journal left next to a
// replaced database would be rolled into the new file and corrupt it, so
// they move and vanish together with their database.
constexpr const char* kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};

fs::path WithSuffix(const fs::path& path, const std::string& suffix) {
  return fs::path(path.string() + suffix);
}

// Copies the packaged database `name` to `destination`. Nothing is left at
// the destination unless the whole file was read and written.
void InstallPackagedDatabase(const std::string& name, const fs::path& destination,
                             const DataFolders& folders) {
  const fs::path source = folders.packagePath / name;
  std::string why;
  std::optional<std::string> bytes = engine::ReadFileBytes(source, &why);
  if (!bytes) {
    const std::string message = fmt::format(
        "The packaged database \"{}\" cannot be read from {}: {}", name, source.string(), why);
    engine::Log::Error(message);
    throw DataServiceError(message);
  }
  static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its terminator
  if (bytes->size() < sizeof(kMagic) || bytes->compare(0, sizeof(kMagic), kMagic, sizeof(kMagic)) != 0) {
    const std::string message = fmt::format(
        "The packaged database \"{}\" at {} is not an SQLite database ({} bytes); nothing was "
        "installed",
        name, source.string(), bytes->size());
    engine::Log::Error(message);
    throw DataServiceError(message);
  }
  for (const char* suffix : kSidecarSuffixes) {
    std::error_code ignored;
    fs::remove(WithSuffix(destination, suffix), ignored);
  }
  if (!engine::WriteFileAtomic(destination, *bytes, &why)) {
    const std::string message = fmt::format("The database \"{}\" cannot be written to {}: {}",
                                            name, destination.string(), why);
    engine::Log::Error(message);
    throw DataServiceError(message);
  }
  engine::Log::Info("Database written");
}

// Why the open database cannot be used, or nothing when it is sound.
// Errors other than damage (locked, unreadable folder) are raised, so a
// healthy file is never moved because of a passing fault.
std::optional<std::string> FindDamage(SQLite::Database& db) {
  try {
    SQLite::Statement check(db, "PRAGMA quick_check(1)");
    if (!check.executeStep()) return std::string("the integrity check returned nothing");
    const std::string verdict = check.getColumn(0).getString();
    if (verdict != "ok") return "integrity check: " + verdict;
    SQLite::Statement tables(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    tables.executeStep();
    if (tables.getColumn(0).getInt() == 0) return std::string("it holds no tables");
    return std::nullopt;
  } catch (const SQLite::Exception& e) {
    const int code = e.getErrorCode() & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return std::string(e.what());
    throw;
  }
}

// Moves a damaged database and its sidecars to the first free
// "<name>.damaged-N" so the player's data is kept for inspection.
fs::path MoveAside(const fs::path& path) {
  fs::path target;
  for (int n = 1;; ++n) {
    target = WithSuffix(path, fmt::format(".damaged-{}", n));
    if (!fs::exists(target)) break;
  }
  std::error_code error;
  fs::rename(path, target, error);
  if (error) {
    throw DataServiceError(fmt::format("The damaged database {} cannot be moved aside: {}",
                                       path.string(), error.message()));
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
  const int flags = access == DataService::Access::ReadOnly ? SQLite::OPEN_READONLY
                                                            : SQLite::OPEN_READWRITE;
  return SQLite::Database(path.string(), flags);
}

SQLite::Database OpenDatabaseFile(const std::string& name, const fs::path& path,
                                  const DataFolders& folders, DataService::Access access) {
  if (!fs::exists(path)) {
    engine::Log::Info("Database not in Persistent path");
    InstallPackagedDatabase(name, path, folders);
  }
  std::optional<std::string> damage;
  try {
    SQLite::Database db = OpenConnection(path, access);
    damage = FindDamage(db);
    if (!damage) return db;
  } catch (const SQLite::Exception& e) {
    throw DataServiceError(
        fmt::format("The database \"{}\" at {} cannot be opened: {}", name, path.string(), e.what()));
  }
  const fs::path keptAt = MoveAside(path);
  engine::Log::Error(fmt::format(
      "The database \"{}\" is damaged ({}); it was moved to {} and a fresh copy is installed",
      name, *damage, keptAt.string()));
  InstallPackagedDatabase(name, path, folders);
  SQLite::Database db = OpenConnection(path, access);
  if (auto again = FindDamage(db)) {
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
std::map<int32_t, DanceSkin> DataService::GetDanceSkin() { return ReadMap<DanceSkin>(); }

void DataService::Fail(const std::string& what, const std::exception& cause) const {
  throw DataServiceError(fmt::format("{}: {} failed: {}", name_, what, cause.what()));
}

bool DataService::Exists(const std::string& DatabaseName) {
  return Exists(DatabaseName, DataFolders::Current());
}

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
    throw DataServiceError(
        fmt::format("The database {} cannot be deleted: {}", path.string(), error.message()));
  }
  for (const char* suffix : kSidecarSuffixes) fs::remove(WithSuffix(path, suffix), error);
}
