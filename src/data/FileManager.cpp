/*
 * Copies the files listed in the catalogue's CopyFile table out of the package into the persistent
 * data folder, and can put a single one back. FirstOpenApp reads the table, skips rows whose
 * setting is already above 0 and hands the rest to DoCopyFile, which checks the row's path, writes
 * the file and then sets the mark. RestorePackagedFile shares the path checks and the package
 * lookup, but ignores the marks and replaces what is there.
 */
#include "data/FileManager.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>

#include "data/DataService.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"
#include "engine/prefs/PlayerPrefs.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

// A catalogue row may only name a plain file and a folder below the
// persistent data folder: nothing absolute, nothing that climbs out.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsSafeSubfolder(const std::string& folder) {
  if (folder.find('\\') != std::string::npos || folder.find('\0') != std::string::npos) return false;
  // Checked part by part, so "a/../b" is refused while a folder named "a..b" passes. An empty
  // folder passes too and means the top of the persistent folder.
  const fs::path path(folder);
  // On Windows "C:songs" is not absolute yet has a root name, and joining it could discard the
  // data folder in front of it; hence both tests.
  if (path.is_absolute() || path.has_root_name()) return false;
  for (const fs::path& part : path) {
    if (part == "..") return false;
  }
  return true;
}

std::optional<std::string> ReadPackagedFile(const CopyFile& copyFile, const DataFolders& folders, std::string* why) {
  const fs::path top = folders.packagePath / copyFile.filename;
  const fs::path nested = folders.packagePath / copyFile.filepath / copyFile.filename;
  std::error_code error;
  // With an error_code a failed check counts as absent instead of throwing. A file in neither
  // place is left to ReadFileBytes to report through why.
  const fs::path& source = fs::exists(top, error) ? top : nested;
  return engine::ReadFileBytes(source, why);
}

}  // namespace

bool FileManager::FirstOpenApp() {
  std::vector<CopyFile> rows;
  {
    DataService catalogue(Global::dataName, DataService::Access::ReadOnly);
    rows = catalogue.ReadFullTable<CopyFile>();
  }
  int missing = 0;
  for (const CopyFile& row : rows) {
    if (engine::PlayerPrefs::GetInt(row.filename, 0) <= 0) {
      // Only a false return is counted and passed over; an exception, such as a failed write,
      // leaves the loop and the later rows stay unmarked.
      if (!DoCopyFile(row)) ++missing;
    }
  }
  if (missing > 0) {
    engine::Log::Warning(fmt::format(
        "{} of {} first-run files could not be copied; they are tried again at the next start", missing, rows.size()));
    return false;
  }
  engine::Log::Info("All File is copy");
  return true;
}

bool FileManager::DoCopyFile(const CopyFile& copyFile) {
  if (!IsPlainFileName(copyFile.filename) || !IsSafeSubfolder(copyFile.filepath)) {
    engine::Log::Error(
        fmt::format("First-run file {} names an unsafe path (file \"{}\", folder \"{}\"); it is not copied",
                    copyFile.id, copyFile.filename, copyFile.filepath));
    return false;
  }
  const DataFolders folders = DataFolders::Current();
  const fs::path folder = folders.persistentDataPath / copyFile.filepath;
  const fs::path destination = folder / copyFile.filename;
  fs::create_directories(folder);

  if (!fs::exists(destination)) {
    engine::Log::Info(copyFile.filename + "not in Persistent path");
    std::string why;
    std::optional<std::string> bytes = ReadPackagedFile(copyFile, folders, &why);
    if (!bytes) {
      engine::Log::Error(fmt::format("The packaged file \"{}\" cannot be read: {}", copyFile.filename, why));
      return false;
    }
    if (!engine::WriteFileAtomic(destination, *bytes, &why)) {
      throw DataServiceError(fmt::format("The file {} cannot be written: {}", destination.string(), why));
    }
    engine::Log::Info("Database written");
  }
  engine::Log::Info(copyFile.filename + "  written");
  // Set last, and also when the file was already there. Marking earlier would make FirstOpenApp
  // skip a file whose copy had failed.
  engine::PlayerPrefs::SetInt(copyFile.filename, 1);
  return true;
}

bool FileManager::RestorePackagedFile(const std::string& filename) {
  try {
    std::vector<CopyFile> rows;
    {
      DataService catalogue(Global::dataName, DataService::Access::ReadOnly);
      rows = catalogue.ReadDataByCondition(&CopyFile::filename, filename);
    }
    if (rows.empty() || !IsPlainFileName(rows.front().filename) || !IsSafeSubfolder(rows.front().filepath)) {
      engine::Log::Error(
          fmt::format("The packaged file \"{}\" is not a first-run file; it cannot be restored", filename));
      return false;
    }
    const CopyFile& row = rows.front();
    const DataFolders folders = DataFolders::Current();
    std::string why;
    std::optional<std::string> bytes = ReadPackagedFile(row, folders, &why);
    const fs::path destination = folders.persistentDataPath / row.filepath / row.filename;
    // The short circuit keeps *bytes from being read when there are none.
    if (!bytes || !engine::WriteFileAtomic(destination, *bytes, &why)) {
      engine::Log::Error(fmt::format("The packaged file \"{}\" cannot be restored: {}", filename, why));
      return false;
    }
    engine::Log::Info(fmt::format("The packaged file \"{}\" was restored", filename));
    return true;
  } catch (const std::exception& e) {
    engine::Log::Error(fmt::format("The packaged file \"{}\" cannot be restored: {}", filename, e.what()));
    return false;
  }
}

bool FileManager::IsCopyFile(const std::string& filename) { return engine::PlayerPrefs::GetInt(filename, 0) > 0; }
