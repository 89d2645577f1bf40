// DataService: the one access class of the two SQLite databases, "Base"
// (catalogue, only read at run time) and "User" (the player's data).
// One instance per use, bound to one database file in the persistent data
// folder; the connection closes with the instance. Rows are the records of
// data/DataRows.h, mapped by data/TableMapping.h. Every value travels as a
// bound parameter; identifiers come only from the row types.
//
// Opening: a file missing from the persistent folder is first copied from
// the package (written atomically, so a failed copy leaves nothing behind).
// A file that is not a readable database is moved aside (kept; the three
// newest such copies are) and replaced by a fresh packaged copy, once the
// package itself has been found sound. A read-only copy missing tables of
// the package counts as damaged; a writable one gets them back, empty.
// Connections wait up to two seconds for another process's lock. Operations that fail raise
// DataServiceError (or SQLite::Exception) to the caller.
#pragma once
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/DataFolders.h"
#include "data/DataRows.h"
#include "data/TableMapping.h"

class DataServiceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class DataService {
public:
  enum class Access { ReadWrite, ReadOnly };

  // Opens `DatabaseName` in DataFolders::Current().
  explicit DataService(const std::string& DatabaseName, Access access = Access::ReadWrite);
  DataService(const std::string& DatabaseName, const DataFolders& folders, Access access = Access::ReadWrite);

  DataService(const DataService&) = delete;
  DataService& operator=(const DataService&) = delete;

  // Whole tables as maps keyed by id. Two rows with one id raise DataServiceError.
  std::map<int32_t, Song> GetSongs();
  std::map<int32_t, Shop> GetShops();
  std::map<int32_t, UserSong> GetUserSongs();
  std::map<int32_t, MySong> GetMySongs();
  std::map<int32_t, MySongInfo> GetMySongInfos();
  std::map<int32_t, DanceSkin> GetDanceSkin();

  // All rows of T in the table's natural order.
  template <class T>
  std::vector<T> ReadFullTable();

  // The rows of T whose column `column` equals `value`, in natural order.
  // Usage: ReadDataByCondition(&SongResult::songId, id).
  template <class T, class V, class U>
  std::vector<T> ReadDataByCondition(V T::*column, const U& value);

  template <class T>
  void InsertSingleData(const T& row);
  // Writes every non-key column into the stored row with the same key; a key
  // that is not stored changes nothing.
  template <class T>
  void UpdateSingleData(const T& row);
  template <class T>
  void DeleteSingleData(const T& row);
  template <class T>
  void DeleteAllData();

  // The tables ship inside the packaged files; nothing is created at run time.
  void CreateAllDB() {}

  static bool Exists(const std::string& DatabaseName);
  static bool Exists(const std::string& DatabaseName, const DataFolders& folders);
  static void DelateDataBase(const std::string& DatabaseName);
  static void DelateDataBase(const std::string& DatabaseName, const DataFolders& folders);
  // Replaces the player's copy of `DatabaseName` with the packaged one, but
  // only once the package has been read and found sound (DataServiceError
  // otherwise, and the copy in place is left as it is).
  static void InstallFromPackage(const std::string& DatabaseName);
  static void InstallFromPackage(const std::string& DatabaseName, const DataFolders& folders);

  const std::filesystem::path& path() const { return path_; }
  SQLite::Database& connection() { return db_; }

private:
  template <class T>
  static std::string SelectSql();
  template <class T>
  static void ReadRow(SQLite::Statement& query, T& row);
  template <class Member>
  static void BindValue(SQLite::Statement& statement, int index, const Member& value);
  template <class T>
  std::map<int32_t, T> ReadMap();
  template <class T>
  static constexpr void RequireKey();

  [[noreturn]] void Fail(const std::string& what, const std::exception& cause) const;

  std::string name_;
  std::filesystem::path path_;
  SQLite::Database db_;
};

// ---- implementation of the generic operations --------------------------

namespace dataservice_detail {
inline std::string Quoted(const char* identifier) {
  // Identifiers are field names of the row types, never input; quoting
  // keeps SQL keywords usable as column names.
  return std::string("\"") + identifier + "\"";
}
}  // namespace dataservice_detail

template <class T>
constexpr void DataService::RequireKey() {
  static_assert(tablemap::KeyColumnCount<T>() > 0, "this table has no key column: its rows are only read");
}

template <class T>
std::string DataService::SelectSql() {
  std::string sql = "SELECT ";
  bool first = true;
  tablemap::ForEachColumn<T>([&](const auto& column) {
    if (!first) sql += ",";
    sql += dataservice_detail::Quoted(column.name);
    first = false;
  });
  sql += " FROM " + dataservice_detail::Quoted(T::kTableName);
  return sql;
}

template <class T>
void DataService::ReadRow(SQLite::Statement& query, T& row) {
  int index = 0;
  tablemap::ForEachColumn<T>([&](const auto& column) {
    using Column = std::decay_t<decltype(column)>;
    using Member = typename Column::MemberType;
    SQLite::Column value = query.getColumn(index++);
    Member& field = row.*(column.member);
    if constexpr (Column::kind == tablemap::StorageKind::Boolean) {
      field = !value.isNull() && value.getInt64() == 1;
    } else if constexpr (Column::kind == tablemap::StorageKind::Integer) {
      // Saturated, not wrapped: a stored 2^32 + 1 must not read as 1.
      const int64_t wide = value.isNull() ? 0 : value.getInt64();
      field = static_cast<Member>(static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX)));
    } else if constexpr (Column::kind == tablemap::StorageKind::Real) {
      field = value.isNull() ? 0.0f : static_cast<float>(value.getDouble());
    } else {
      field = value.isNull() ? std::string() : value.getString();
    }
  });
}

template <class Member>
void DataService::BindValue(SQLite::Statement& statement, int index, const Member& value) {
  constexpr tablemap::StorageKind kind = tablemap::StorageKindOf<Member>();
  if constexpr (kind == tablemap::StorageKind::Boolean) {
    statement.bind(index, static_cast<int32_t>(value ? 1 : 0));
  } else if constexpr (kind == tablemap::StorageKind::Integer) {
    statement.bind(index, static_cast<int32_t>(value));
  } else if constexpr (kind == tablemap::StorageKind::Real) {
    statement.bind(index, static_cast<double>(value));
  } else {
    statement.bind(index, value);
  }
}

template <class T>
std::vector<T> DataService::ReadFullTable() {
  std::vector<T> rows;
  try {
    SQLite::Statement query(db_, SelectSql<T>());
    while (query.executeStep()) {
      T row{};
      ReadRow(query, row);
      rows.push_back(std::move(row));
    }
  } catch (const SQLite::Exception& e) {
    Fail(std::string("reading table ") + T::kTableName, e);
  }
  return rows;
}

template <class T, class V, class U>
std::vector<T> DataService::ReadDataByCondition(V T::*column, const U& value) {
  const char* columnName = nullptr;
  tablemap::ForEachColumn<T>([&](const auto& candidate) {
    using Member = typename std::decay_t<decltype(candidate)>::MemberType;
    if constexpr (std::is_same_v<Member, V>) {
      if (candidate.member == column) columnName = candidate.name;
    }
  });
  if (columnName == nullptr) {
    throw DataServiceError(std::string("ReadDataByCondition: the field is not a column of ") + T::kTableName);
  }
  std::vector<T> rows;
  try {
    SQLite::Statement query(db_, SelectSql<T>() + " WHERE " + dataservice_detail::Quoted(columnName) + " = ?");
    BindValue<V>(query, 1, static_cast<V>(value));
    while (query.executeStep()) {
      T row{};
      ReadRow(query, row);
      rows.push_back(std::move(row));
    }
  } catch (const SQLite::Exception& e) {
    Fail(std::string("reading table ") + T::kTableName + " by " + columnName, e);
  }
  return rows;
}

template <class T>
void DataService::InsertSingleData(const T& row) {
  std::string names;
  std::string marks;
  tablemap::ForEachColumn<T>([&](const auto& column) {
    if (!names.empty()) {
      names += ",";
      marks += ",";
    }
    names += dataservice_detail::Quoted(column.name);
    marks += "?";
  });
  try {
    SQLite::Statement insert(
        db_, "INSERT INTO " + dataservice_detail::Quoted(T::kTableName) + " (" + names + ") VALUES (" + marks + ")");
    int index = 1;
    tablemap::ForEachColumn<T>([&](const auto& column) { BindValue(insert, index++, row.*(column.member)); });
    insert.exec();
  } catch (const SQLite::Exception& e) {
    Fail(std::string("inserting into table ") + T::kTableName, e);
  }
}

template <class T>
void DataService::UpdateSingleData(const T& row) {
  RequireKey<T>();
  std::string assignments;
  std::string where;
  tablemap::ForEachColumn<T>([&](const auto& column) {
    std::string& part = column.key ? where : assignments;
    if (!part.empty()) part += column.key ? " AND " : ",";
    part += dataservice_detail::Quoted(column.name) + " = ?";
  });
  if (assignments.empty()) return;  // a table of keys only has nothing to update
  try {
    SQLite::Statement update(
        db_, "UPDATE " + dataservice_detail::Quoted(T::kTableName) + " SET " + assignments + " WHERE " + where);
    // Non-key values first, then the key values, matching the text above.
    int index = 1;
    tablemap::ForEachColumn<T>([&](const auto& column) {
      if (!column.key) BindValue(update, index++, row.*(column.member));
    });
    tablemap::ForEachColumn<T>([&](const auto& column) {
      if (column.key) BindValue(update, index++, row.*(column.member));
    });
    update.exec();
  } catch (const SQLite::Exception& e) {
    Fail(std::string("updating table ") + T::kTableName, e);
  }
}

template <class T>
void DataService::DeleteSingleData(const T& row) {
  RequireKey<T>();
  std::string where;
  tablemap::ForEachColumn<T>([&](const auto& column) {
    if (!column.key) return;
    if (!where.empty()) where += " AND ";
    where += dataservice_detail::Quoted(column.name) + " = ?";
  });
  try {
    SQLite::Statement erase(db_, "DELETE FROM " + dataservice_detail::Quoted(T::kTableName) + " WHERE " + where);
    int index = 1;
    tablemap::ForEachColumn<T>([&](const auto& column) {
      if (column.key) BindValue(erase, index++, row.*(column.member));
    });
    erase.exec();
  } catch (const SQLite::Exception& e) {
    Fail(std::string("deleting from table ") + T::kTableName, e);
  }
}

template <class T>
void DataService::DeleteAllData() {
  try {
    db_.exec("DELETE FROM " + dataservice_detail::Quoted(T::kTableName));
  } catch (const SQLite::Exception& e) {
    Fail(std::string("emptying table ") + T::kTableName, e);
  }
}

template <class T>
std::map<int32_t, T> DataService::ReadMap() {
  std::map<int32_t, T> map;
  for (T& row : ReadFullTable<T>()) {
    const int32_t id = row.id;
    if (!map.emplace(id, std::move(row)).second) {
      throw DataServiceError("Table " + std::string(T::kTableName) + " of " + name_ + " holds id " +
                             std::to_string(id) + " more than once; the catalogue cannot be built");
    }
  }
  return map;
}
