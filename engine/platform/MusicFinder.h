// MusicFinder: the player's music on this computer. Finds the music folder
// (set by the host, else the XDG music directory, else ~/Music) and walks it
// for the sound files the audio decoders (libsndfile, FFmpeg) can read.
//
// The walk is recursive, skips hidden files and folders (names starting with
// "."), never follows a folder link, and takes a file link only when it
// leads to a file inside the folder. A file counts as music by its content,
// whatever its name: it must open as a sound with channels and a rate and
// give its first frames. Paths come back absolute and sorted byte-wise, so
// two walks of an unchanged folder give the same list.
//
// Pure file-system work: safe on any thread, touches no engine state.
#pragma once
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Why a file of the folder is not imported. NotAudio: it holds no sound (a
// document, a video without sound); Unreadable: it claims to be sound (by
// its name or its first bytes) but does not decode.
enum class SkipReason { NotAudio, Unreadable };
const char* SkipReasonName(SkipReason reason);  // "not-audio", "unreadable"

struct SkippedFile {
  std::string path;
  SkipReason reason = SkipReason::NotAudio;
  std::string detail;  // the decoder's words
};

struct MusicScan {
  std::filesystem::path folder;    // the folder walked (links resolved)
  std::vector<std::string> paths;  // the music files found, sorted
  size_t filesLooked = 0;          // regular files looked at
  size_t notMusic = 0;             // files that did not decode as sound
  size_t opened = 0;               // files whose content was read to decide
  // The files left out, sorted by path. Pictures, playlists, cue sheets and
  // texts that live beside music are not listed: they are the folder's own.
  std::vector<SkippedFile> skipped;
  std::string error;  // why the folder could not be walked, if so
};

struct MusicFinder {
  // The folder the import walks: the one set, else DefaultFolder().
  static std::filesystem::path MusicFolder();
  // Set by the host from --music-dir; an empty path goes back to the default.
  static void SetMusicFolder(std::filesystem::path folder);
  // $XDG_MUSIC_DIR, else XDG_MUSIC_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
  // (~/.config/user-dirs.dirs), else $HOME/Music.
  static std::filesystem::path DefaultFolder();

  // Whether the file decodes as sound (through libsndfile, else FFmpeg);
  // `why` says why not, `reason` of which kind that is.
  static bool IsMusicFile(const std::filesystem::path& path, std::string* why = nullptr, SkipReason* reason = nullptr);

  // A file's size and modification time as one text: a file whose stamp
  // is unchanged since the last walk is taken as music without being read.
  static std::string FileStamp(const std::filesystem::path& path);
  // The music files known from earlier walks (path -> stamp). Find trusts
  // them while their stamps match. Thread-safe; replaces the earlier set.
  static void SetKnownFiles(std::map<std::string, std::string> stamps);
  // The skipped files of the last Find of the music folder (the plug-in's walk).
  static std::vector<SkippedFile> LastSkipped();
  static void SetLastSkipped(std::vector<SkippedFile> skipped);

  // Walks `folder`. `cancel`, when set during the walk, ends it early with
  // what was found so far. Looks at the files with up to `threads` workers.
  static MusicScan Find(const std::filesystem::path& folder, const std::atomic<bool>* cancel = nullptr,
                        unsigned threads = 4);
};

}  // namespace engine
