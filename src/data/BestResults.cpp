/*
 * Keeps one row per mode, song, difficulty and rule set in SQLite and decides whether a new result
 * replaces it. Get and Save each open the player's database and run UpgradeSchema before they call
 * Read, which needs the table to exist. Modes other than Kuvo and My return before a database is
 * opened.
 */
#include "data/BestResults.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "data/DataService.h"

namespace {

// The four-column primary key is what makes INSERT OR IGNORE skip an existing record and INSERT OR
// REPLACE overwrite it.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS BestResult ("
    " mode INTEGER NOT NULL, songId INTEGER NOT NULL, difficulty INTEGER NOT NULL, rules INTEGER NOT NULL,"
    " resultLevel INTEGER NOT NULL, result TEXT NOT NULL, accuracy REAL NOT NULL DEFAULT 0,"
    " PRIMARY KEY (mode, songId, difficulty, rules))";

bool Stored(GameMode mode) { return mode == GameMode::Kuvo || mode == GameMode::My; }

std::optional<BestResultRecord> Read(SQLite::Database& db, const BestResultKey& key) {
  SQLite::Statement q(db,
                      "SELECT resultLevel, result, accuracy FROM BestResult"
                      " WHERE mode = ? AND songId = ? AND difficulty = ? AND rules = ?");
  q.bind(1, static_cast<int>(key.mode));
  q.bind(2, key.songId);
  q.bind(3, static_cast<int>(key.difficulty));
  q.bind(4, static_cast<int>(key.rules));
  // No row means no result yet, which Save takes as a first result.
  if (!q.executeStep()) return std::nullopt;
  BestResultRecord r;
  r.resultLevel = static_cast<ResultType>(q.getColumn(0).getInt());
  r.result = q.getColumn(1).getString();
  r.accuracy = q.getColumn(2).getDouble();
  return r;
}

}  // namespace

void BestResults::UpgradeSchema(SQLite::Database& db) {
  // Runs on every Get and Save, so an upgraded database costs one query here.
  if (db.execAndGet("PRAGMA user_version").getInt() >= kSchemaVersion) return;
  // An exception before commit rolls back the table, the copied rows and the version number
  // together.
  SQLite::Transaction step(db);
  db.exec(kCreate);
  // The records from before difficulties and rule sets were Normal games
  // under Classic rules.
  const std::string copy =
      "INSERT OR IGNORE INTO BestResult (mode, songId, difficulty, rules, resultLevel, result, accuracy)"
      " SELECT {mode}, songId, " +
      std::to_string(static_cast<int>(Difficulty::Normal)) + ", " + std::to_string(static_cast<int>(RuleSet::Classic)) +
      ", resultLevel, result, 0 FROM {table}";
  for (const auto& [mode, table] : {std::pair{GameMode::Kuvo, "SongResult"}, std::pair{GameMode::My, "MySongResult"}}) {
    if (!db.tableExists(table)) continue;
    std::string sql = copy;
    // SQLite cannot bind a table name, so the text is substituted; 6 and 7 are the lengths of
    // {mode} and {table}.
    sql.replace(sql.find("{mode}"), 6, std::to_string(static_cast<int>(mode)));
    sql.replace(sql.find("{table}"), 7, table);
    db.exec(sql);
  }
  db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  step.commit();
}

std::optional<BestResultRecord> BestResults::Get(const BestResultKey& key) {
  if (!Stored(key.mode)) return std::nullopt;
  DataService user(Global::dataNameUser);
  UpgradeSchema(user.connection());
  return Read(user.connection(), key);
}

bool BestResults::Save(const BestResultKey& key, ResultType grade, double accuracy) {
  if (!Stored(key.mode)) return false;
  DataService user(Global::dataNameUser);
  SQLite::Database& db = user.connection();
  UpgradeSchema(db);
  SQLite::Transaction write(db);
  const std::optional<BestResultRecord> stored = Read(db, key);
  // A lower enum number is the better grade. On equal grades, 96.5 replaces 95.0 but a second 96.5
  // does not; a copied old record has accuracy 0, so any positive accuracy at its grade replaces
  // it.
  const bool better = !stored || static_cast<int>(grade) < static_cast<int>(stored->resultLevel) ||
                      (grade == stored->resultLevel && accuracy > stored->accuracy);
  if (!better) return false;
  SQLite::Statement put(
      db,
      "INSERT OR REPLACE INTO BestResult (mode, songId, difficulty, rules, resultLevel, result, accuracy)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)");
  put.bind(1, static_cast<int>(key.mode));
  put.bind(2, key.songId);
  put.bind(3, static_cast<int>(key.difficulty));
  put.bind(4, static_cast<int>(key.rules));
  put.bind(5, static_cast<int>(grade));
  put.bind(6, ResultTypeName(grade));
  put.bind(7, accuracy);
  put.exec();
  write.commit();
  return true;
}
