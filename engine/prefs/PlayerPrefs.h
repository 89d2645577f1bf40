// PlayerPrefs: the persistent key/value settings (int, float, text) of the
// player, kept in one JSON file, "settings.json", in the folder given to Open
// (the host passes Application::persistentDataPath()).
//
// Lifecycle: Open loads the file and hooks FlushIfDirty into the end of every
// frame, so a frame in which any value changed ends with one atomic write
// (temp file, fsync, rename); the host calls Save on quit. Values set before
// Open live in memory only and are replaced by what Open loads.
//
// Several instances may share the folder: a write applies only the keys this
// session set or deleted onto the file as it is on disk at that moment, so
// keys another instance saved meanwhile are kept (and read back). DeleteAll
// replaces the whole file. Nothing is written while nothing changed.
//
// A file larger than a few MiB or nested deeper than settings ever are is
// set aside unread, like a damaged one.
//
// Types are kept: a key holds one int, one float or one text, and setting a
// value of another type replaces it. A getter of another type than the
// key's returns its default (GetFloat on an int key gives the default, not a
// conversion), the way common engines behave.
//
// A file that cannot be read as settings is never overwritten: it is logged,
// renamed aside to "settings.json.corrupt" (or ".corrupt.1", ".corrupt.2", ...
// when older ones exist) and defaults are used; the entries of a damaged file
// that still read correctly are kept. When the file can be neither read nor
// set aside, nothing is saved for the rest of the session.
//
// Keys and texts must be UTF-8; a value with invalid UTF-8 is refused with an
// error in the log. All calls are thread-safe.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
public:
  static constexpr const char* kFileName = "settings.json";

  // Makes `folder` the settings folder and loads its file. Pending changes
  // for a previously opened folder are written there first.
  static void Open(const std::filesystem::path& folder);
  // Writes pending changes, then forgets the values and the folder.
  static void Close();
  // The settings file; empty while no folder is open.
  static std::filesystem::path FilePath();

  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetFloat(std::string_view key, float value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetString(std::string_view key, std::string_view value);

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes pending changes now (true at once when there are none). False
  // (and an error in the log) when no folder is open, the file may not be
  // overwritten, or the write failed; the file on disk is then unchanged and
  // the changes stay pending.
  static bool Save();
  // Writes when something changed since the last successful write. Called by
  // the frame loop at the end of each frame; a failing write is retried on
  // the next call and logged once until it succeeds again.
  static void FlushIfDirty();
};

}  // namespace engine
