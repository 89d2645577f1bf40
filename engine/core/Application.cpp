#include "engine/core/Application.h"

#include <cstdlib>
#include <mutex>
#include <vector>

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

fs::path DefaultDataPath() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "kuvo";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "kuvo";
  return fs::current_path() / "kuvo-data";
}
}  // namespace

fs::path Application::persistentDataPath() {
  std::lock_guard lock(g_mutex);
  if (g_persistent.empty()) g_persistent = DefaultDataPath();
  return g_persistent;
}

void Application::SetPersistentDataPath(fs::path path) {
  std::lock_guard lock(g_mutex);
  g_persistent = std::move(path);
}

fs::path Application::streamingAssetsPath() {
  std::lock_guard lock(g_mutex);
  if (g_streaming.empty()) g_streaming = fs::path(KUVO_CONTENT_DIR) / "StreamingAssets";
  return g_streaming;
}

void Application::SetStreamingAssetsPath(fs::path path) {
  std::lock_guard lock(g_mutex);
  g_streaming = std::move(path);
}

fs::path Application::packagePath() {
  std::lock_guard lock(g_mutex);
  if (g_package.empty()) g_package = fs::path(KUVO_GENERATED_DIR) / "package";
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
  g_quitNotified = true;
  World::Get().NotifyApplicationQuit();
  auto listeners = g_quitListeners;
  for (auto& fn : listeners) fn();
}

int Application::AddQuitListener(std::function<void()> fn) {
  g_quitListeners.push_back(std::move(fn));
  return static_cast<int>(g_quitListeners.size());
}

}  // namespace engine
