/*
 * Holds the process-wide paths, headless flag and quit state in file-level variables behind static
 * functions. Paths are worked out on first use unless a setter came first, and the streaming and
 * package folders derive from the share folder. Quit only raises a flag for the host to read;
 * NotifyQuit then tells the World first and the listeners after it.
 */
#include "engine/core/Application.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
fs::path g_persistent;
fs::path g_streaming;
fs::path g_package;
bool g_headless = true;
bool g_quitRequested = false;
bool g_quitNotified = false;
std::vector<std::function<void()>> g_quitListeners;

// Tries the environment override, then the share folders beside and one level above the
// executable. A failed search logs an error and still returns a path, so a result does not prove
// that the folder exists.
fs::path FindShareDataPath() {
  if (const char* dir = std::getenv("KUVO_SHARE_DIR"); dir && *dir) return fs::path(dir);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const fs::path exeDir = ec ? fs::current_path(ec) : exe.parent_path();
  for (const fs::path& candidate : {exeDir / "share" / "kuvo", exeDir.parent_path() / "share" / "kuvo"})
    if (fs::is_directory(candidate / "content", ec)) return candidate;
  Log::Error("kuvo: the game's data (share/kuvo/content) is not beside " + exeDir.string() +
             " nor in ../share/kuvo; set KUVO_SHARE_DIR to where it is");
  return exeDir / "share" / "kuvo";
}

fs::path DefaultDataPath() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "kuvo";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "kuvo";
  return fs::current_path() / "kuvo-data";
}
}  // namespace

fs::path Application::persistentDataPath() {
  std::lock_guard lock(g_mutex);
  // Empty means unset, so setting an empty path brings the default back on the next read.
  if (g_persistent.empty()) g_persistent = DefaultDataPath();
  return g_persistent;
}

void Application::SetPersistentDataPath(fs::path path) {
  std::lock_guard lock(g_mutex);
  g_persistent = std::move(path);
}

fs::path Application::shareDataPath() {
  // Searched once per process; changing the environment after the first call has no effect.
  static const fs::path found = FindShareDataPath();
  return found;
}

fs::path Application::contentPath() { return shareDataPath() / "content"; }
fs::path Application::generatedPath() { return shareDataPath() / "generated"; }

fs::path Application::streamingAssetsPath() {
  std::lock_guard lock(g_mutex);
  // contentPath() must not lock g_mutex, which is already held here and is not recursive.
  if (g_streaming.empty()) g_streaming = contentPath() / "StreamingAssets";
  return g_streaming;
}

void Application::SetStreamingAssetsPath(fs::path path) {
  std::lock_guard lock(g_mutex);
  g_streaming = std::move(path);
}

fs::path Application::packagePath() {
  std::lock_guard lock(g_mutex);
  if (g_package.empty()) g_package = generatedPath() / "package";
  return g_package;
}

void Application::SetPackagePath(fs::path path) {
  std::lock_guard lock(g_mutex);
  g_package = std::move(path);
}

std::string Application::version() { return KUVO_VERSION; }
bool Application::isHeadless() { return g_headless; }
void Application::SetHeadless(bool headless) { g_headless = headless; }

void Application::Quit() { g_quitRequested = true; }
bool Application::quitRequested() { return g_quitRequested; }
void Application::ClearQuitRequest() {
  g_quitRequested = false;
  g_quitNotified = false;
}

void Application::NotifyPause(bool paused) { World::Get().NotifyApplicationPause(paused); }

void Application::NotifyQuit() {
  if (g_quitNotified) return;
  // Set before the calls, so a listener that calls NotifyQuit again returns at once.
  g_quitNotified = true;
  World::Get().NotifyApplicationQuit();
  // Iterates over a copy, since a listener may add another and reallocate the vector; the new one
  // is not called in this pass.
  auto listeners = g_quitListeners;
  for (auto& fn : listeners) fn();
}

int Application::AddQuitListener(std::function<void()> fn) {
  g_quitListeners.push_back(std::move(fn));
  return static_cast<int>(g_quitListeners.size());
}

}  // namespace engine
