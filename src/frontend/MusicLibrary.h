// MusicLibrary: the player's imported songs as a library that outlives its
// files' moods. An import merges what a scan found into the stored songs
// instead of replacing them:
//   - a song keeps its id for good, so its best result and its analysis file
//     (named by the id) stay with it;
//   - a song whose file is gone is kept and marked missing (greyed on the
//     my-music page, removable there) and comes back as it was when the file
//     returns, at the same path or, renamed or moved, with the same content;
//   - a new file gets the next free id and its tags (title, artist, album,
//     length, cover) are read once; an unchanged file (same size and time)
//     is not read again, so a re-scan of an unchanged folder reads no audio.
// Removing a song deletes its rows, best result, analysis and cover; the
// music file is never touched.
//
// ReadLibraryFile is file work, safe on any thread; the rest runs on the main
// thread and writes the player's database in one transaction.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "data/DataRows.h"
#include "engine/core/Log.h"
#include "engine/l10n/Localization.h"

class DataService;

// What the import reads of one found file.
struct LibraryFileRead {
  std::string path;
  std::string stamp;        // size and time (MusicFinder::FileStamp)
  std::string fingerprint;  // size and a hash of the first bytes
  std::string title;        // from the tags, or empty
  std::string artist;
  std::string album;
  int32_t durationMs = 0;
  std::string coverPath;  // the cover, kept as a small PNG in the library's folder, or ""

  bool tagsRead = false;  // false: only the stamp (the file is known and unchanged)
};

struct LibraryImportResult {
  int added = 0;
  int reattached = 0;  // missing songs found again (same path or same content)
  int missing = 0;     // songs now missing
  int updated = 0;     // known songs whose file changed, tags read again
};

// Reads found files on worker threads while the import page goes on frame
// by frame; entry i is ready once Ready(i). Destroying it stops the workers.
class LibraryReader {
public:
  LibraryReader(std::vector<std::string> paths, std::map<std::string, std::string> knownStamps, unsigned threads = 4);
  ~LibraryReader();
  LibraryReader(const LibraryReader&) = delete;
  LibraryReader& operator=(const LibraryReader&) = delete;

  size_t size() const { return paths_.size(); }
  bool Ready(size_t i) const { return done_[i].load(std::memory_order_acquire) != 0; }
  const LibraryFileRead& Get(size_t i) const { return reads_[i]; }

private:
  std::vector<std::string> paths_;
  std::map<std::string, std::string> known_;
  std::vector<LibraryFileRead> reads_;
  std::unique_ptr<std::atomic<char>[]> done_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

// A file the import left out and why ("not-audio", "unreadable").
struct ImportSkipped {
  std::string path;
  std::string reason;
};
// The finder's "reason<TAB>path" texts as records (malformed ones dropped).
std::vector<ImportSkipped> ParseSkipped(const std::vector<std::string>& lines);

// The import's report of what it left out: "3 skipped: 2 not audio,
// 1 unreadable" in the current language, or "" when nothing was skipped.
std::string SkippedReport(const std::vector<ImportSkipped>& skipped);

namespace MusicLibrary {

// A text of the language files with its {} places filled; a text that does
// not fit its values shows as its key (and a warning) instead of failing.
template <class... Args>
std::string Say(const char* key, const Args&... args) {
  const std::string text = engine::Localization::Get(key, key);
  try {
    return fmt::format(fmt::runtime(text), args...);
  } catch (const fmt::format_error&) {
    engine::Log::Warning(fmt::format("the text {} does not fit its values", key));
    return key;
  }
}

// Reads `path`: stamp always; fingerprint and tags unless `knownStamp` equals
// the file's stamp.
LibraryFileRead ReadLibraryFile(const std::string& path, const std::string& knownStamp);

// The stamps of the stored songs, path -> stamp, for MusicFinder::SetKnownFiles
// and for ReadLibraryFile.
std::map<std::string, std::string> KnownStamps(const std::map<int32_t, MySong>& songs,
                                               const std::map<int32_t, MySongInfo>& infos);

// Merges `files` into the library in `db`. `wholeFolder`: the files are all
// the scan found, so a stored song not among them whose file is gone is
// marked missing; false (a dropped file or folder) only adds and re-attaches.
LibraryImportResult Import(DataService& db, const std::vector<LibraryFileRead>& files, bool wholeFolder);

// Removes song `id` from the library (rows, best result, analysis, cover).
// The music file stays. False when there was no such song.
bool Remove(DataService& db, int32_t id);

// Reloads Global::g_DictMySongs and g_DictMySongInfos from `db`.
void Reload(DataService& db);

// The name the library shows for a file without a title tag: the file name
// up to its first "." ("" for a name that starts with one).
std::string FileTitle(const std::string& path);

// The folder of the covers: <persistent>/mycover.
std::string CoverFolder();

}  // namespace MusicLibrary
