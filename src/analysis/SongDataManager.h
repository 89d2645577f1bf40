// SongDataManager: the one place that knows where analysis lists and camera
// schedules live and how an analysis file is written.
//
// The analysis file is a JSON array without whitespace, one object per sample
// with the keys "time", "spectralFlux", "threshold", "prunedSpectralFlux",
// "isPeak" in that order. Floats are written in the general format with 7
// significant digits when that text reads back to the same 32-bit float and
// with 9 otherwise (exponent form below 1E-04, e.g. "1E-05"); a text without
// a point or an exponent gets ".0", so zero is "0.0". Readers accept any JSON
// array of such objects (keys in any order, missing keys read as 0/false).
//
// Two layers:
//  - path-level functions (FormatSongData, ParseSongData, the path overloads
//    of WriteSongDateFile / ReadSongDataFile) that need no scene, engine or
//    game state and are safe on any thread; tools use these;
//  - the game's operations (RederSongDateFile, WriteSongDateFile(name, list),
//    LoadCameraActionData) that resolve the folders from the game state.
//
// Every write is atomic (temporary file, then rename): an interrupted write
// leaves the old file or the whole new one, never half a list. A file that
// exists but is not such an array (truncated, garbage) reads as missing, so
// the song is analysed again and the file replaced.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/CameraActionData.h"
#include "analysis/SpectralFluxInfo.h"

enum class GameMode : int32_t;

class SongDataManager {
public:
  // ---- Format and files, usable without any engine or game object ----

  // The exact file text of `list`. Returns false (and says why) when a field
  // is NaN or infinite, which JSON cannot hold.
  static bool FormatSongData(const std::vector<SpectralFluxInfo>& list, std::string& out, std::string* error = nullptr);

  // One float as the file writes it (round-trip general format, ".0" rule).
  // Not meant for NaN or infinity.
  static std::string FormatSongDataNumber(float value);

  // Parses a file's text. The JSON literal null and [] give an empty list;
  // nullopt when the text is not a JSON array of sample objects.
  static std::optional<std::vector<SpectralFluxInfo>> ParseSongData(std::string_view text,
                                                                    std::string* error = nullptr);

  // Writes `lst` to exactly `path`, atomically, creating missing folders.
  // Any thread. Returns false and leaves an existing file untouched on failure.
  static bool WriteSongDateFile(const std::vector<SpectralFluxInfo>& lst, const std::string& path,
                                std::string* error = nullptr);

  // Reads `path`; nullopt when it is missing, unreadable or damaged (`error`
  // says which). Any thread.
  static std::optional<std::vector<SpectralFluxInfo>> ReadSongDataFile(const std::string& path,
                                                                       std::string* error = nullptr);

  // Whether a parsed list can be the analysis of a song `songLength` seconds
  // long: times not negative, strictly increasing, not beyond the song's end
  // (with a second's slack for the last window), and no more samples than
  // any analysis makes. False, and why, for a list that parses but means
  // nothing; such a file counts as damaged. A length of 0 checks the times
  // alone.
  static bool ValidateSongData(const std::vector<SpectralFluxInfo>& list, float songLength,
                               std::string* error = nullptr);

  // Whether `fileName` is a plain file name: not empty, not "." or "..", no
  // slash, backslash or NUL. Names from the catalogue are checked with it so a
  // row can never point a read or a write outside its folder.
  static bool IsPlainFileName(std::string_view fileName);

  // persistentDataPath + "/" + folder + "/" + fileName; empty when fileName is
  // not a plain file name.
  static std::string SongDataPath(const std::string& persistentDataPath, std::string_view folder,
                                  const std::string& fileName);

  // "myprocess" for an imported song's session, "process" for any other.
  static const char* SongDataFolder(GameMode mode);

  // ---- The game's operations ----

  // The analysis list named `processFileName` in the folder of the current
  // Global::gameMode under the platform's persistent data folder. Logs
  // "Reder The SoneDate :<name>" when the file exists, or at error level
  // "Not Have The SoneDate :<name>" when it does not, and gives nothing then.
  // A file that exists but is damaged is reported (warning) and also gives
  // nothing, so the caller analyses the song again and the new file replaces
  // it. Main thread.
  static std::optional<std::vector<SpectralFluxInfo>> RederSongDateFile(const std::string& processFileName);

  // The same, and the list must also be valid for a song of `songLength`
  // seconds (ValidateSongData). A damaged file of a built-in song is
  // restored from the package and read again; one of an imported song gives
  // nothing, so the song is analysed again and the file replaced.
  static std::optional<std::vector<SpectralFluxInfo>> RederSongDateFile(const std::string& processFileName,
                                                                        float songLength);

  // Writes `lstSongDate` as the analysis file `songname` into the folder of
  // Global::gameMode under Global::g_ApplicationpPersistentDataPath (captured
  // at start-up), replacing any old file; logs at error level
  // "Write The SoneDate :<name>". Returns false (and says why) when the file
  // could not be written. Touches no engine service.
  static bool WriteSongDateFile(const std::string& songname, const std::vector<SpectralFluxInfo>& lstSongDate,
                                std::string* error = nullptr);

  // The same with the folder's inputs given, for a worker thread that captured
  // them when its request was made (it must not read Global while the main
  // thread may change it).
  static bool WriteSongDateFile(const std::string& songname, const std::vector<SpectralFluxInfo>& lstSongDate,
                                GameMode mode, const std::string& persistentDataPath, std::string* error = nullptr);

  // The camera actions of the packaged resource `cameraPath` (a JSON text
  // "<cameraPath>.json" in the built-in resources holding one
  // CameraActionData), or nothing when there is no such resource or it does
  // not parse (then logged as a warning). Main thread.
  static std::optional<std::vector<CameraAction>> LoadCameraActionData(const std::string& cameraPath);

  // Parses a camera resource's text; nullopt (and why) when it is not one.
  static std::optional<CameraActionData> ParseCameraActionData(std::string_view text, std::string* error = nullptr);
};
