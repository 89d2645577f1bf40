// BestResults: the best grade per song, mode, difficulty and rule set, in the
// table "BestResult" of the player's database, with the accuracy it came
// with. The older per-song tables (SongResult, MySongResult) keep meaning
// what they always meant - the best Normal game under Classic rules - and
// are still written for those games; BestResult holds every combination.
//
// Schema step: a player's database from before this table has user_version
// 0. Opening it through UpgradeSchema creates the table (when missing) and
// copies every old record in as Normal/Classic, then sets user_version 1,
// all in one transaction, so the records are never lost or doubled and a
// database already upgraded is left alone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "state/Global.h"

namespace SQLite {
class Database;
}

struct BestResultKey {
  GameMode mode = GameMode::Kuvo;  // Kuvo or My
  int32_t songId = 0;
  Difficulty difficulty = Difficulty::Normal;
  RuleSet rules = RuleSet::Classic;
};

struct BestResultRecord {
  ResultType resultLevel = ResultType::E;
  std::string result;     // "S" ... "E"
  double accuracy = 0.0;  // per cent; 0 for records older than the timing
};

class BestResults {
public:
  static constexpr int kSchemaVersion = 1;

  // The stored best, or nothing (also for the tutorial's mode).
  static std::optional<BestResultRecord> Get(const BestResultKey& key);
  // Stores the grade when it is the first, better than the stored one, or
  // as good with a higher accuracy. True when it was stored.
  static bool Save(const BestResultKey& key, ResultType grade, double accuracy);
  // Brings a player's database up to kSchemaVersion (see above). Raises
  // SQLite::Exception when the database cannot be written; nothing changes then.
  static void UpgradeSchema(SQLite::Database& db);
};
