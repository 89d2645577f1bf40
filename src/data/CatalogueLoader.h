// CatalogueLoader: the data side of start-up, in the order the game needs
// it: upgrade the installed databases (before anything opens the
// catalogue), read both databases into Global, then copy the first-run
// files. Each step catches what it raises, logs it and returns false, so a
// broken installation leaves the game running with what could be loaded.
#pragma once
#include <string>

struct CatalogueLoader {
  // Applies pending database upgrade steps (UpdateVersion::Check). Run once
  // per process, before the first LoadDatas.
  static bool UpgradeDatabases();
  // Reads "Base" (songs, shop items, dancer skins) and "User" (unlock
  // states, imported songs) into Global's maps. All maps are replaced
  // together or not at all.
  static bool LoadDatas();
  // The first-run copy (FileManager::FirstOpenApp).
  static bool CopyFiles();
  // Records the persistent data folder in Global first, then the three
  // steps in order. A failed upgrade is logged and loading goes on with
  // the installed catalogue; a failed load skips the copy.
  static bool StartUp();
  // Why the last step that failed did so ("" when none failed), for a
  // message that names the real cause rather than its consequence.
  static const std::string& LastFailure();
};
