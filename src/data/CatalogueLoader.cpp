#include "data/CatalogueLoader.h"

#include <fmt/format.h>

#include <exception>

#include "data/DataFolders.h"
#include "data/DataService.h"
#include "data/FileManager.h"
#include "data/UpdateVersion.h"
#include "engine/core/Log.h"
#include "state/Global.h"

namespace {
template <class F>
bool Guarded(const char* step, F&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    engine::Log::Error(fmt::format("{} failed: {}", step, e.what()));
    return false;
  }
}
}  // namespace

bool CatalogueLoader::UpgradeDatabases() {
  return Guarded("Database upgrade", [] { return UpdateVersion::Check(); });
}

bool CatalogueLoader::LoadDatas() {
  return Guarded("Loading the catalogue", [] {
    DataService catalogue(Global::dataName, DataService::Access::ReadOnly);
    auto songs = catalogue.GetSongs();
    auto shops = catalogue.GetShops();
    auto skins = catalogue.GetDanceSkin();
    DataService user(Global::dataNameUser);
    auto unlocks = user.GetUserSongs();
    auto mySongs = user.GetMySongs();
    Global::g_DictSongs = std::move(songs);
    Global::g_DictShops = std::move(shops);
    Global::g_DictDanceSkin = std::move(skins);
    Global::g_DictSongsUser = std::move(unlocks);
    Global::g_DictMySongs = std::move(mySongs);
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
