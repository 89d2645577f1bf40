#include "engine/platform/MusicFinder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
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

bool MusicFinder::IsMusicFile(const fs::path& path, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return fail("cannot be read");
  if (size == 0) return fail("empty");
  if (!LooksLikeSound(path)) return fail("not a sound file");
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return fail("not a sound file");
  bool ok = info.channels > 0 && info.samplerate > 0 && info.frames != 0;
  if (ok) {
    // A header alone proves little: the first frames must decode too.
    std::vector<float> block(static_cast<size_t>(std::min(info.channels, 64)) * 256);
    const sf_count_t frames = static_cast<sf_count_t>(block.size() / static_cast<size_t>(info.channels));
    ok = info.channels <= 64 && sf_readf_float(file, block.data(), frames) > 0;
  }
  sf_close(file);
  return ok || fail("holds no sound the decoder can read");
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

  // Opening a file to look at its content is the slow part; do it in parallel.
  std::vector<char> isMusic(candidates.size(), 0);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < candidates.size() && !cancelled();)
      isMusic[i] = IsMusicFile(candidates[i]) ? 1 : 0;
  };
  threads = std::clamp(threads, 1u, 16u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < candidates.size(); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  for (size_t i = 0; i < candidates.size(); ++i) {
    if (isMusic[i])
      scan.paths.push_back(candidates[i].string());
    else
      ++scan.notMusic;
  }
  std::sort(scan.paths.begin(), scan.paths.end());
  return scan;
}

}  // namespace engine
