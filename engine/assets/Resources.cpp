#include "engine/assets/Resources.h"

#include "engine/core/Application.h"

#include <map>
#include <mutex>

#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// Sound files smaller than this (about 15 s of MP3, 1.5 s of CD-quality WAV)
// decode in a few milliseconds.
constexpr std::uintmax_t kDecodeAtOnceBytes = 256 * 1024;

std::mutex g_mutex;
std::vector<fs::path>& Roots() {
  static std::vector<fs::path> roots = {Application::generatedPath() / "Resources",
                                        Application::contentPath() / "Resources"};
  return roots;
}
// Weak pointers share a clip while someone holds it without keeping it alive; an expired entry is
// replaced by the next load.
std::map<std::string, std::weak_ptr<AudioClip>>& AudioCache() {
  static std::map<std::string, std::weak_ptr<AudioClip>> cache;
  return cache;
}
// Compares whole path parts: "a/../b" is refused, while "a..b" passes.
bool SafeRelative(const std::string& path) {
  fs::path p(path);
  if (p.is_absolute()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}
}  // namespace

std::optional<fs::path> Resources::FindFile(const std::string& path, const std::vector<std::string>& extensions) {
  if (path.empty() || !SafeRelative(path)) return std::nullopt;
  std::vector<fs::path> roots;
  {
    std::lock_guard lock(g_mutex);
    roots = Roots();
  }
  // Folder order outranks extension order: an .mp3 in the first folder wins over an .ogg in the
  // second.
  for (const auto& root : roots) {
    for (const auto& ext : extensions) {
      fs::path candidate = root / (path + ext);
      // With an error code, an unreadable candidate counts as not found instead of throwing.
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& path, const std::string& extension) {
  auto file = FindFile(path, {extension, ""});
  if (!file) return std::nullopt;
  return ReadFileBytes(*file);
}

std::shared_ptr<AudioClip> Resources::LoadAudioClip(const std::string& path) {
  {
    std::lock_guard lock(g_mutex);
    if (auto it = AudioCache().find(path); it != AudioCache().end())
      if (auto clip = it->second.lock()) return clip;
  }
  auto file = FindFile(path, {".ogg", ".wav", ".flac", ".mp3", ".opus", ""});
  if (!file) {
    Log::Error("Resources: no audio clip at \"" + path + "\"");
    return nullptr;
  }
  // A headless run mixes nothing: a clip's samples are decoded only when
  // something reads them (an analysis), never for menu loops nobody hears.
  // In the window a song is decoded behind the frames (it starts playing
  // from its first decoded second) rather than held up front; a short sound
  // is decoded at once, in less time than a thread takes to start.
  std::error_code ec;
  const bool small = fs::file_size(*file, ec) < kDecodeAtOnceBytes && !ec;
  auto clip = Application::isHeadless() ? AudioClip::LoadDeferred(*file, AudioClip::Decode::OnFirstUse)
              : small                   ? AudioClip::Load(*file)
                                        : AudioClip::LoadDeferred(*file, AudioClip::Decode::InBackground);
  if (clip) {
    std::lock_guard lock(g_mutex);
    AudioCache()[path] = clip;
  }
  return clip;
}

void Resources::ClearCache() {
  std::lock_guard lock(g_mutex);
  AudioCache().clear();
}

std::vector<fs::path> Resources::roots() {
  std::lock_guard lock(g_mutex);
  return Roots();
}

void Resources::AddRoot(const fs::path& root) {
  std::lock_guard lock(g_mutex);
  // The newest folder goes first: adding A and then B searches B, A, then the earlier ones.
  Roots().insert(Roots().begin(), root);
}

void Resources::SetRoots(std::vector<fs::path> roots) {
  std::lock_guard lock(g_mutex);
  Roots() = std::move(roots);
}

}  // namespace engine
