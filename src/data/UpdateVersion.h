// UpdateVersion: numbered upgrade steps of the installed databases. Each
// step runs once per installation, in ascending number; the setting
// "FixVersion" holds the number of the last step applied, so it only grows.
// Step 1 deletes the player's copy of the catalogue so that the next opening
// installs the catalogue shipped with this build.
//
// Run Check() before anything opens the catalogue (the opening would
// otherwise keep using the old copy until the next start).
#pragma once
#include <functional>
#include <string>
#include <vector>

class UpdateVersion {
public:
  int Version = 0;
  // The step's work; it must end with Fix() to count as done.
  std::function<void(UpdateVersion&)> Handle;
  bool IsSuccess = false;
  std::string DatabaseName;
  std::string OldDatabaseName;

  // Records this step as applied: FixVersion = Version, IsSuccess = true.
  void Fix();

  // The steps, built on first use, in ascending Version.
  static std::vector<UpdateVersion>& Versions();
  // The persistent setting "FixVersion" (default 0).
  static int FixVersion();
  static void FixVersion(int version);
  // The step being applied while Check() runs, else nullptr.
  static inline UpdateVersion* CurrentUpdateVersion = nullptr;

  // Applies every pending step in order; true when all of them succeeded
  // (also when none was pending). An error raised by a step reaches the
  // caller and the step runs again at the next check.
  static bool Check();
  // Installs the packaged CurrentUpdateVersion->DatabaseName over the player's copy
  // once the package is found sound, then deletes OldDatabaseName if it is
  // another file. Raises DataServiceError (nothing changed) otherwise.
  static void UpdateVersionFun();
};
