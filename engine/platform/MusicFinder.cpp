#include "engine/platform/MusicFinder.h"

#include <sndfile.h>

#include "engine/audio/FfmpegAudio.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}
fs::path& ChosenFolder() {
  static fs::path folder;
  return folder;
}

bool IsHidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name[0] == '.';
}

// "$HOME/Music" with $HOME expanded, as user-dirs.dirs writes it.
fs::path ExpandHome(std::string value, const std::string& home) {
  if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
  return fs::path(value);
}

fs::path FromUserDirsFile(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path file = (config && *config ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_MUSIC_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.empty()) return {};
    fs::path p = ExpandHome(value, home);
    // The file's rule: a relative value is relative to the home folder.
    return p.is_absolute() ? p : fs::path(home) / p;
  }
  return {};
}

// The containers of the sound files players keep, told by their first bytes:
// WAV (RIFF, RIFX, RF64, Wave64), AIFF, CAF, AU, FLAC, Ogg (Vorbis, Opus),
// and MPEG audio (an ID3 tag or a frame sync). Anything else is not handed
// to the decoder at all, which is quicker and keeps its complaints about
// text and pictures out of the log.
bool LooksLikeSound(const fs::path& path) {
  unsigned char head[12] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const auto got = in.gcount();
  if (got < 4) return false;
  auto is = [&](const char* magic) {
    return std::equal(magic, magic + 4, head,
                      [](char m, unsigned char h) { return static_cast<unsigned char>(m) == h; });
  };
  if (is("RIFF") || is("RIFX") || is("RF64") || is("riff") || is("FORM") || is("caff") || is(".snd") || is("fLaC") ||
      is("OggS"))
    return true;
  if (head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
  return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

// Containers FFmpeg reads that libsndfile does not, by their first bytes:
// MP4/M4A/3GP/MOV ("ftyp" at 4), Matroska/WebM, ASF/WMA, AC-3, APE,
// WavPack, Musepack, TTA, DSF, AMR.
bool LooksLikeOtherSound(const unsigned char* head, std::streamsize got) {
  if (got < 4) return false;
  auto at = [&](int offset, const char* magic) {
    const int n = static_cast<int>(std::char_traits<char>::length(magic));
    if (offset + n > got) return false;
    for (int i = 0; i < n; ++i)
      if (head[offset + i] != static_cast<unsigned char>(magic[i])) return false;
    return true;
  };
  if (at(4, "ftyp")) return true;
  if (head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3) return true;
  if (head[0] == 0x30 && head[1] == 0x26 && head[2] == 0xB2 && head[3] == 0x75) return true;
  if (head[0] == 0x0B && head[1] == 0x77) return true;
  return at(0, "MAC ") || at(0, "wvpk") || at(0, "MPCK") || at(0, "MP+") || at(0, "TTA1") || at(0, "DSD ") ||
         at(0, "#!AMR");
}

std::string LowerExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Names players give sound files: such a file that does not decode is
// reported as unreadable, not as something that is not music.
bool HasSoundName(const fs::path& p) {
  static const std::set<std::string> kSound = {".mp3",  ".m4a", ".mp4",  ".aac", ".alac", ".flac", ".ogg",  ".oga",
                                               ".opus", ".wav", ".wave", ".aif", ".aiff", ".aifc", ".caf",  ".au",
                                               ".snd",  ".wma", ".wv",   ".ape", ".mpc",  ".mka",  ".webm", ".ac3",
                                               ".tta",  ".dsf", ".amr",  ".m4b", ".mp2",  ".w64",  ".3gp"};
  return kSound.count(LowerExtension(p)) > 0;
}

// Files that live beside music (covers, playlists, cue sheets, lyrics,
// notes): not reported as skipped.
bool IsCompanionFile(const fs::path& p) {
  static const std::set<std::string> kCompanion = {".jpg", ".jpeg", ".png", ".gif", ".bmp",    ".webp", ".cue",
                                                   ".m3u", ".m3u8", ".pls", ".txt", ".nfo",    ".log",  ".lrc",
                                                   ".sfv", ".md5",  ".ini", ".db",  ".accurip"};
  return kCompanion.count(LowerExtension(p)) > 0;
}

std::mutex& KnownMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& Known() {
  static std::map<std::string, std::string> known;
  return known;
}
std::vector<SkippedFile>& Skipped() {
  static std::vector<SkippedFile> skipped;
  return skipped;
}

bool Inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

}  // namespace

fs::path MusicFinder::DefaultFolder() {
  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv && *homeEnv ? homeEnv : "/";
  if (const char* direct = std::getenv("XDG_MUSIC_DIR"); direct && *direct) return ExpandHome(direct, home);
  if (fs::path p = FromUserDirsFile(home); !p.empty()) return p;
  return fs::path(home) / "Music";
}

fs::path MusicFinder::MusicFolder() {
  {
    std::lock_guard lock(FolderMutex());
    if (!ChosenFolder().empty()) return ChosenFolder();
  }
  return DefaultFolder();
}

void MusicFinder::SetMusicFolder(fs::path folder) {
  std::error_code ec;
  if (!folder.empty()) {
    fs::path absolute = fs::absolute(folder, ec);
    if (!ec) folder = absolute;
  }
  std::lock_guard lock(FolderMutex());
  ChosenFolder() = std::move(folder);
}

const char* SkipReasonName(SkipReason reason) { return reason == SkipReason::Unreadable ? "unreadable" : "not-audio"; }

std::string MusicFinder::FileStamp(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return {};
  const auto time = fs::last_write_time(path, ec);
  if (ec) return {};
  return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

void MusicFinder::SetKnownFiles(std::map<std::string, std::string> stamps) {
  std::lock_guard lock(KnownMutex());
  Known() = std::move(stamps);
}

std::vector<SkippedFile> MusicFinder::LastSkipped() {
  std::lock_guard lock(KnownMutex());
  return Skipped();
}

void MusicFinder::SetLastSkipped(std::vector<SkippedFile> skipped) {
  std::lock_guard lock(KnownMutex());
  Skipped() = std::move(skipped);
}

bool MusicFinder::IsMusicFile(const fs::path& path, std::string* why, SkipReason* reason) {
  const bool soundName = HasSoundName(path);
  auto fail = [&](const char* text, bool claimsSound) {
    if (why) *why = text;
    if (reason) *reason = claimsSound || soundName ? SkipReason::Unreadable : SkipReason::NotAudio;
    return false;
  };
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return fail("cannot be read", true);
  if (size == 0) return fail("empty", false);
  unsigned char head[12] = {};
  std::streamsize got = 0;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be read", true);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    got = in.gcount();
  }
  if (LooksLikeSound(path)) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file) {
      bool ok = info.channels > 0 && info.samplerate > 0 && info.frames != 0;
      if (ok) {
        // A header alone proves little: the first frames must decode too.
        std::vector<float> block(static_cast<size_t>(std::min(info.channels, 64)) * 256);
        const sf_count_t frames = static_cast<sf_count_t>(block.size() / static_cast<size_t>(info.channels));
        ok = info.channels <= 64 && sf_readf_float(file, block.data(), frames) > 0;
      }
      sf_close(file);
      return ok || fail("holds no sound the decoder can read", true);
    }
    // AAC in ADTS frames shares the MPEG sync word; FFmpeg may know it.
    return ProbeOtherFormat(path) || fail("holds no sound the decoders can read", true);
  }
  if (LooksLikeOtherSound(head, got)) {
    std::string detail;
    if (ProbeOtherFormat(path, nullptr, &detail)) return true;
    // An MP4 with only pictures or video is not music; one whose sound does
    // not decode is unreadable.
    const bool noSound = detail == "not an audio file";
    return fail(noSound ? "holds no sound" : "holds no sound the decoders can read", !noSound);
  }
  return fail("not a sound file", false);
}

MusicScan MusicFinder::Find(const fs::path& folder, const std::atomic<bool>* cancel, unsigned threads) {
  MusicScan scan;
  std::error_code ec;
  scan.folder = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(scan.folder, ec)) {
    scan.folder = folder;
    scan.error = fs::exists(folder, ec) ? "not a folder" : "no such folder";
    return scan;
  }
  auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };

  std::vector<fs::path> candidates;
  fs::recursive_directory_iterator it(scan.folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    scan.error = ec.message();
    return scan;
  }
  for (const fs::recursive_directory_iterator end; it != end && !cancelled(); it.increment(ec)) {
    if (ec) {
      ec.clear();
      continue;
    }
    const fs::directory_entry& entry = *it;
    const fs::path& p = entry.path();
    if (IsHidden(p)) {
      if (entry.is_directory(ec) && !entry.is_symlink(ec)) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_symlink(ec)) {
      // Folder links are never entered (loops, and folders outside); a file
      // link counts when it leads to a file of this folder.
      const fs::path target = fs::canonical(p, ec);
      if (ec || !Inside(scan.folder, target) || !fs::is_regular_file(target, ec)) continue;
    } else if (!entry.is_regular_file(ec)) {
      continue;
    }
    candidates.push_back(p);
  }
  scan.filesLooked = candidates.size();
  std::map<std::string, std::string> known;
  {
    std::lock_guard lock(KnownMutex());
    known = Known();
  }

  // Opening a file to look at its content is the slow part; do it in
  // parallel, and not at all for a known file that has not changed.
  std::vector<char> isMusic(candidates.size(), 0);
  std::vector<char> wasOpened(candidates.size(), 0);
  std::vector<SkipReason> reasons(candidates.size(), SkipReason::NotAudio);
  std::vector<std::string> details(candidates.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < candidates.size() && !cancelled();) {
      const std::string path = candidates[i].string();
      if (auto k = known.find(path); k != known.end() && !k->second.empty() && k->second == FileStamp(candidates[i])) {
        isMusic[i] = 1;
        continue;
      }
      wasOpened[i] = 1;
      isMusic[i] = IsMusicFile(candidates[i], &details[i], &reasons[i]) ? 1 : 0;
    }
  };
  threads = std::clamp(threads, 1u, 16u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < candidates.size(); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  for (size_t i = 0; i < candidates.size(); ++i) {
    scan.opened += wasOpened[i] ? 1 : 0;
    if (isMusic[i]) {
      scan.paths.push_back(candidates[i].string());
      continue;
    }
    ++scan.notMusic;
    if (cancelled() && !wasOpened[i]) continue;
    if (reasons[i] == SkipReason::NotAudio && IsCompanionFile(candidates[i])) continue;
    scan.skipped.push_back({candidates[i].string(), reasons[i], details[i]});
  }
  std::sort(scan.paths.begin(), scan.paths.end());
  std::sort(scan.skipped.begin(), scan.skipped.end(),
            [](const SkippedFile& a, const SkippedFile& b) { return a.path < b.path; });
  return scan;
}

}  // namespace engine
