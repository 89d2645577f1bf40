#include "frontend/MusicLibrary.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include "analysis/SongDataManager.h"
#include "data/DataService.h"
#include "engine/audio/AudioTags.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"
#include "engine/l10n/Localization.h"
#include "engine/platform/MusicFinder.h"
#include "engine/render/Thumbnail.h"
#include "state/Global.h"

using engine::Log;
namespace fs = std::filesystem;

namespace {

// Enough of the start of a file to tell two songs apart, little enough that
// the fingerprint costs next to nothing beside the tags.
constexpr size_t kFingerprintBytes = 64 * 1024;
// Covers are kept as squares of at most this many pixels a side.
constexpr int kCoverSide = 192;

std::string Fingerprint(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string head(kFingerprintBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : head) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return fmt::format("{}:{:016x}", size, h);
}

std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string AnalysisPath(const std::string& fileName) {
  return SongDataManager::SongDataPath(Global::g_ApplicationpPersistentDataPath, "myprocess", fileName);
}

void RemoveQuietly(const std::string& path, const char* what) {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) Log::Warning(fmt::format("my music: cannot remove the {} {}: {}", what, path, ec.message()));
}

// Keeps a cover picture in the library's folder, named by its content: the
// tracks of an album share one file, and the worker that read the tags
// writes it (a lasting file goes to disk with a flush, which the frame that
// saves the library must not wait for a thousand times). The path, or "".
std::string KeepCover(const std::string& png, const std::string& songPath) {
  const std::string folder = MusicLibrary::CoverFolder();
  if (png.empty() || folder.empty()) return {};
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : png) {
    h ^= c;
    h *= 1099511628211ull;
  }
  const std::string path = fmt::format("{}/{:016x}.png", folder, h);
  std::error_code ec;
  if (fs::file_size(path, ec) == png.size() && !ec) return path;  // the same picture, kept already
  std::string why;
  if (!engine::WriteFileAtomic(path, png, &why)) {
    Log::Warning(fmt::format("my music: cannot keep the cover of {}: {}", songPath, why));
    return {};
  }
  return path;
}

// Removes a cover file no song of `infos` uses any more (and only one in
// the library's own folder).
void DropCoverIfUnused(const std::string& path, const std::map<int32_t, MySongInfo>& infos) {
  if (path.empty() || fs::path(path).parent_path() != fs::path(MusicLibrary::CoverFolder())) return;
  for (const auto& [id, info] : infos)
    if (info.coverPath == path) return;
  RemoveQuietly(path, "cover");
}

void FillFromTags(const LibraryFileRead& file, MySong& song, MySongInfo& info) {
  song.songName = file.title.empty() ? MusicLibrary::FileTitle(file.path) : file.title;
  info.artist = file.artist;
  info.album = file.album;
  info.durationMs = file.durationMs;
  info.fileStamp = file.stamp;
  info.fingerprint = file.fingerprint;
}

bool FileIsThere(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

LibraryReader::LibraryReader(std::vector<std::string> paths, std::map<std::string, std::string> knownStamps,
                             unsigned threads)
    : paths_(std::move(paths)),
      known_(std::move(knownStamps)),
      reads_(paths_.size()),
      done_(new std::atomic<char>[paths_.size()]) {
  for (size_t i = 0; i < paths_.size(); ++i) done_[i].store(0, std::memory_order_relaxed);
  auto work = [this] {
    for (size_t i; !stop_.load(std::memory_order_relaxed) && (i = next_.fetch_add(1)) < paths_.size();) {
      const auto known = known_.find(paths_[i]);
      reads_[i] = MusicLibrary::ReadLibraryFile(paths_[i], known == known_.end() ? std::string() : known->second);
      done_[i].store(1, std::memory_order_release);
    }
  };
  threads = std::clamp(threads, 1u, 16u);
  for (unsigned t = 0; t < threads && t < paths_.size(); ++t) {
    try {
      // Each worker holds the frame clock of a scripted run until its last
      // read is published, so the page sees the same files on the same frame.
      workers_.emplace_back([work, ticket = engine::BackgroundWork::Begin()]() mutable {
        work();
        ticket.Finish();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers_.empty()) work();  // no thread to spare: read them now
}

LibraryReader::~LibraryReader() {
  stop_.store(true);
  for (auto& t : workers_) t.join();
}

std::vector<ImportSkipped> ParseSkipped(const std::vector<std::string>& lines) {
  std::vector<ImportSkipped> out;
  for (const std::string& line : lines) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab + 1 >= line.size()) continue;
    std::string reason = line.substr(0, tab);
    if (reason != "not-audio" && reason != "unreadable") continue;
    out.push_back({line.substr(tab + 1), std::move(reason)});
  }
  return out;
}

std::string SkippedReport(const std::vector<ImportSkipped>& skipped) {
  if (skipped.empty()) return {};
  size_t unreadable = 0;
  for (const ImportSkipped& s : skipped) unreadable += s.reason == "unreadable" ? 1 : 0;
  const size_t notAudio = skipped.size() - unreadable;
  std::string parts;
  auto add = [&](size_t n, const char* key) {
    if (n == 0) return;
    if (!parts.empty()) parts += engine::Localization::Get("Import/SkippedJoin", ", ");
    parts += MusicLibrary::Say(key, n);
  };
  add(notAudio, "Import/SkippedNotAudio");
  add(unreadable, "Import/SkippedUnreadable");
  return MusicLibrary::Say("Import/Skipped", skipped.size(), parts);
}

namespace MusicLibrary {

std::string FileTitle(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.substr(0, name.find('.'));
}

std::string CoverFolder() {
  if (Global::g_ApplicationpPersistentDataPath.empty()) return {};
  return Global::g_ApplicationpPersistentDataPath + "/mycover";
}

LibraryFileRead ReadLibraryFile(const std::string& path, const std::string& knownStamp) {
  LibraryFileRead read;
  read.path = path;
  read.stamp = engine::MusicFinder::FileStamp(path);
  if (!knownStamp.empty() && read.stamp == knownStamp) return read;
  read.fingerprint = Fingerprint(path);
  engine::AudioTags tags = engine::ReadAudioTags(path);
  read.tagsRead = true;
  read.title = std::move(tags.title);
  read.artist = std::move(tags.artist);
  read.album = std::move(tags.album);
  read.durationMs = tags.durationMs;
  // A small copy is what the menus show: a 3000-pixel scan would cost the
  // list a texture of 36 MB per cell. Made here, on the reading worker.
  if (!tags.cover.empty()) {
    std::string png, why;
    if (engine::MakeThumbnailPng(tags.cover.data(), tags.cover.size(), kCoverSide, png, &why)) {
      read.coverPath = KeepCover(png, path);
    } else {
      Log::Info(fmt::format("my music: the cover of {} is not used: {}", path, why));
    }
  }
  if (tags.coverBytesRefused > 0)
    Log::Info(fmt::format("my music: the cover of {} is left out ({} bytes, more than a cover needs)", path,
                          tags.coverBytesRefused));
  return read;
}

std::map<std::string, std::string> KnownStamps(const std::map<int32_t, MySong>& songs,
                                               const std::map<int32_t, MySongInfo>& infos) {
  std::map<std::string, std::string> stamps;
  for (const auto& [id, song] : songs)
    if (auto it = infos.find(id); it != infos.end() && !it->second.fileStamp.empty())
      stamps.emplace(song.songLoadPath, it->second.fileStamp);
  return stamps;
}

LibraryImportResult Import(DataService& db, const std::vector<LibraryFileRead>& files, bool wholeFolder) {
  LibraryImportResult result;
  std::map<int32_t, MySong> songs = db.GetMySongs();
  std::map<int32_t, MySongInfo> infos = db.GetMySongInfos();
  std::map<std::string, int32_t> idOfPath;
  for (const auto& [id, song] : songs) idOfPath.emplace(song.songLoadPath, id);
  int32_t nextId = songs.empty() ? 1 : songs.rbegin()->first + 1;

  std::set<int32_t> found;
  std::set<int32_t> changed;
  std::map<int32_t, const LibraryFileRead*> newTags;  // songs whose tags (and cover) are to be stored
  std::vector<const LibraryFileRead*> unknown;
  for (const LibraryFileRead& file : files) {
    auto it = idOfPath.find(file.path);
    if (it == idOfPath.end()) {
      unknown.push_back(&file);
      continue;
    }
    const int32_t id = it->second;
    if (!found.insert(id).second) continue;
    MySongInfo& info = infos[id];
    info.id = id;
    if (info.missing) {
      info.missing = false;
      ++result.reattached;
      changed.insert(id);
    }
    if (file.tagsRead) {
      if (!info.fileStamp.empty()) ++result.updated;
      newTags[id] = &file;
      changed.insert(id);
    }
  }
  // A file at a new path with the content of a song whose file is gone is
  // that song, renamed or moved: it gets its records back.
  std::map<std::string, int32_t> goneByFingerprint;
  for (const auto& [id, song] : songs) {
    if (found.count(id)) continue;
    auto info = infos.find(id);
    if (info == infos.end() || info->second.fingerprint.empty()) continue;
    if (FileIsThere(song.songLoadPath)) continue;
    goneByFingerprint.emplace(info->second.fingerprint, id);
  }
  for (const LibraryFileRead* file : unknown) {
    if (idOfPath.count(file->path)) continue;  // the same new file twice in one list
    if (auto gone = goneByFingerprint.find(file->fingerprint);
        !file->fingerprint.empty() && gone != goneByFingerprint.end()) {
      const int32_t id = gone->second;
      goneByFingerprint.erase(gone);
      Log::Info(
          fmt::format("my music: {} is {} again, now at {}", songs[id].songName, songs[id].songLoadPath, file->path));
      songs[id].songLoadPath = file->path;
      idOfPath.emplace(file->path, id);
      infos[id].id = id;
      if (infos[id].missing) ++result.reattached;
      infos[id].missing = false;
      found.insert(id);
      newTags[id] = file;
      changed.insert(id);
      continue;
    }
    const int32_t id = nextId++;
    MySong song;
    song.id = id;
    song.songLoadPath = file->path;
    song.processFilePath = fmt::format("{}_p", id);
    songs.emplace(id, song);
    MySongInfo info;
    info.id = id;
    info.addedAt = NowUtc();
    infos.emplace(id, info);
    idOfPath.emplace(file->path, id);
    found.insert(id);
    newTags[id] = file;
    changed.insert(id);
    ++result.added;
  }
  if (wholeFolder)
    for (const auto& [id, song] : songs) {
      if (found.count(id)) continue;
      MySongInfo& info = infos[id];
      info.id = id;
      const bool gone = !FileIsThere(song.songLoadPath);
      if (gone && !info.missing) {
        info.missing = true;
        ++result.missing;
        changed.insert(id);
        Log::Info(fmt::format("my music: the file of {} is missing ({}); its records are kept", song.songName,
                              song.songLoadPath));
      }
    }
  for (auto& [id, file] : newTags) {
    MySongInfo& info = infos[id];
    FillFromTags(*file, songs[id], info);
    if (info.addedAt.empty()) info.addedAt = NowUtc();
  }
  // The covers were kept by the readers; an old one no song uses any more goes.
  std::vector<std::string> oldCovers;
  for (auto& [id, file] : newTags) {
    if (infos[id].coverPath != file->coverPath) oldCovers.push_back(infos[id].coverPath);
    infos[id].coverPath = file->coverPath;
  }
  for (const std::string& old : oldCovers) DropCoverIfUnused(old, infos);
  // The rows in one transaction: a failure halfway leaves the old rows whole.
  SQLite::Transaction transaction(db.connection());
  const std::map<int32_t, MySong> stored = db.GetMySongs();
  const std::map<int32_t, MySongInfo> storedInfos = db.GetMySongInfos();
  for (int32_t id : changed) {
    if (stored.count(id))
      db.UpdateSingleData(songs[id]);
    else
      db.InsertSingleData(songs[id]);
    if (storedInfos.count(id))
      db.UpdateSingleData(infos[id]);
    else
      db.InsertSingleData(infos[id]);
  }
  transaction.commit();
  return result;
}

bool Remove(DataService& db, int32_t id) {
  std::map<int32_t, MySong> songs = db.GetMySongs();
  auto it = songs.find(id);
  if (it == songs.end()) return false;
  const MySong song = it->second;
  std::string cover;
  if (auto infos = db.GetMySongInfos(); infos.count(id)) cover = infos.at(id).coverPath;
  {
    SQLite::Transaction transaction(db.connection());
    db.DeleteSingleData(song);
    MySongInfo info;
    info.id = id;
    db.DeleteSingleData(info);
    // Every result of the song, whatever else keys the results.
    SQLite::Statement erase(db.connection(), "DELETE FROM \"MySongResult\" WHERE \"songId\" = ?");
    erase.bind(1, id);
    erase.exec();
    transaction.commit();
  }
  RemoveQuietly(AnalysisPath(song.processFilePath), "analysis");
  if (song.processFilePath != fmt::format("{}_p", id)) RemoveQuietly(AnalysisPath(fmt::format("{}_p", id)), "analysis");
  // A cover other songs (an album's tracks) still show stays.
  DropCoverIfUnused(cover, db.GetMySongInfos());
  Log::Info(
      fmt::format("my music: removed {} ({}) from the library; the file stays", song.songName, song.songLoadPath));
  return true;
}

void Reload(DataService& db) {
  Global::g_DictMySongs = db.GetMySongs();
  Global::g_DictMySongInfos = db.GetMySongInfos();
}

}  // namespace MusicLibrary
