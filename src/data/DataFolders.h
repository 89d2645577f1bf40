// DataFolders: where the databases and the first-run files live. The game
// uses the engine's persistent data folder and package folder; tests and
// tools point the data layer at folders of their own.
#pragma once
#include <filesystem>
#include <optional>

struct DataFolders {
  std::filesystem::path persistentDataPath;  // the player's writable folder
  std::filesystem::path packagePath;         // the packaged files shipped with the game

  // The folders in use: the override if one is set, else the application's.
  static DataFolders Current();
  // Makes every default-constructed DataService, FileManager and upgrade use
  // these folders until ClearOverride (tests, tools).
  static void Override(DataFolders folders);
  static void ClearOverride();

private:
  static inline std::optional<std::filesystem::path> overridePersistent_;
  static inline std::optional<std::filesystem::path> overridePackage_;
};
