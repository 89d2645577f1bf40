#include "data/CatalogueLoader.h"

#include <fmt/format.h>

#include <exception>

#include "data/BestResults.h"
#include "data/DataFolders.h"
#include "data/DataService.h"
#include "data/FileManager.h"
#include "data/UpdateVersion.h"
#include "engine/core/Log.h"
#include "state/Global.h"

namespace {
std::string& Failure() {
  static std::string failure;
  return failure;
}

template <class F>
bool Guarded(const char* step, F&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    Failure() = fmt::format("{} failed: {}", step, e.what());
    engine::Log::Error(Failure());
    return false;
  }
}
// Bounds of what a catalogue row can mean. A value outside is a damaged or
// hostile row: it is left out (and said so) rather than let into arithmetic.
constexpr int32_t kMaxBpmCorrection = 1000;
constexpr int32_t kMaxDifficulty = 100;
constexpr int32_t kMaxVideoTimes = 1000;
constexpr int32_t kMaxSkinStates = 64;

template <class Row, class Check>
void DropOutOfRange(std::map<int32_t, Row>& rows, const char* table, Check&& why) {
  for (auto it = rows.begin(); it != rows.end();) {
    if (const char* field = why(it->second)) {
      engine::Log::Warning(
          fmt::format("Catalogue: {} row {} has an impossible {}; the row is left out", table, it->first, field));
      it = rows.erase(it);
    } else {
      ++it;
    }
  }
}

void RangeCheck(std::map<int32_t, Song>& songs, std::map<int32_t, Shop>& shops, std::map<int32_t, DanceSkin>& skins) {
  DropOutOfRange(songs, "Song", [](const Song& s) -> const char* {
    if (s.bpmCorrection < -kMaxBpmCorrection || s.bpmCorrection > kMaxBpmCorrection) return "bpmCorrection";
    if (s.difficulty < 0 || s.difficulty > kMaxDifficulty) return "difficulty";
    return nullptr;
  });
  DropOutOfRange(shops, "Shop", [](const Shop& s) -> const char* {
    return s.videoTimes < 0 || s.videoTimes > kMaxVideoTimes ? "videoTimes" : nullptr;
  });
  DropOutOfRange(skins, "DanceSkin", [](const DanceSkin& s) -> const char* {
    if (s.stateCount < 1 || s.stateCount > kMaxSkinStates) return "stateCount";
    if (s.stateInit < 0 || s.stateInit >= s.stateCount) return "stateInit";
    return nullptr;
  });
}

}  // namespace

bool CatalogueLoader::UpgradeDatabases() {
  return Guarded("Database upgrade", [] { return UpdateVersion::Check(); });
}

// The best results of an older player's database move into the table kept
// per difficulty and rule set. A database that cannot take the step now
// (locked, read-only) still plays; the step is tried again when a best
// result is next read or stored.
static void UpgradePlayerSchema(DataService& user) {
  try {
    BestResults::UpgradeSchema(user.connection());
  } catch (const std::exception& e) {
    engine::Log::Warning(fmt::format("The player's best results could not be upgraded yet: {}", e.what()));
  }
}

bool CatalogueLoader::LoadDatas() {
  return Guarded("Loading the catalogue", [] {
    DataService catalogue(Global::dataName, DataService::Access::ReadOnly);
    auto songs = catalogue.GetSongs();
    auto shops = catalogue.GetShops();
    auto skins = catalogue.GetDanceSkin();
    RangeCheck(songs, shops, skins);
    DataService user(Global::dataNameUser);
    UpgradePlayerSchema(user);
    auto unlocks = user.GetUserSongs();
    auto mySongs = user.GetMySongs();
    auto mySongInfos = user.GetMySongInfos();
    Global::g_DictSongs = std::move(songs);
    Global::g_DictShops = std::move(shops);
    Global::g_DictDanceSkin = std::move(skins);
    Global::g_DictSongsUser = std::move(unlocks);
    Global::g_DictMySongs = std::move(mySongs);
    Global::g_DictMySongInfos = std::move(mySongInfos);
    return true;
  });
}

bool CatalogueLoader::CopyFiles() {
  return Guarded("Copying the first-run files", [] { return FileManager::FirstOpenApp(); });
}

bool CatalogueLoader::StartUp() {
  // Analysis writers read this folder on their worker threads for the rest
  // of the process, whatever the steps below make of the catalogue.
  Global::g_ApplicationpPersistentDataPath = DataFolders::Current().persistentDataPath.string();
  // A failed upgrade leaves the previous catalogue in place, which still
  // plays; only a catalogue that cannot be read stops the chain.
  const bool upgraded = UpgradeDatabases();
  if (!LoadDatas()) return false;
  return CopyFiles() && upgraded;
}

const std::string& CatalogueLoader::LastFailure() { return Failure(); }
