#include "Host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "GameRegistration.h"
#include "engine/Modules.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/files/AtomicFile.h"
#include "engine/platform/InstanceLock.h"
#include "engine/platform/MusicFinder.h"
#include "engine/platform/MusicPermission.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "frontend/LanguageScrollView.h"

namespace {
// Held from StartHost to StopHost: the data folder is this process's alone.
engine::InstanceLock& FolderLock() {
  static engine::InstanceLock lock;
  return lock;
}
}  // namespace

bool StartHost(const Options& options) {
  namespace fs = std::filesystem;
  engine::Application::SetHeadless(options.headless);
  if (!options.dataDir.empty()) engine::Application::SetPersistentDataPath(fs::absolute(options.dataDir));
  std::error_code ec;
  fs::create_directories(engine::Application::persistentDataPath(), ec);
  if (ec) {
    std::fprintf(stderr, "kuvo: cannot use the data folder %s: %s\n", engine::Application::persistentDataPath().c_str(),
                 ec.message().c_str());
    return false;
  }
  FolderLock() = engine::InstanceLock::Acquire(engine::Application::persistentDataPath());
  switch (FolderLock().state()) {
    case engine::InstanceLock::State::Held:
      break;
    case engine::InstanceLock::State::Busy: {
      const long pid = FolderLock().ownerPid();
      std::fprintf(stderr, "kuvo: the game is already running on the data folder %s%s\n",
                   engine::Application::persistentDataPath().c_str(),
                   pid > 0 ? (" (process " + std::to_string(pid) + ")").c_str() : "");
      return false;
    }
    case engine::InstanceLock::State::Failed:
      std::fprintf(stderr, "kuvo: cannot lock the data folder: %s\n", FolderLock().error().c_str());
      return false;
  }
  if (FolderLock().takenOverPid() > 0 && FolderLock().takenOverPid() != static_cast<long>(getpid()))
    engine::Log::Info("data folder lock taken over from process " + std::to_string(FolderLock().takenOverPid()) +
                      ", which ended without closing");
  // Writers killed mid-write (a crash, a power cut) leave their temporary
  // files behind; nothing else would ever remove them. The folder is ours
  // now, so no writer of another instance is cut short.
  if (int stale = engine::CleanStaleTempFiles(engine::Application::persistentDataPath()); stale > 0)
    engine::Log::Info("removed " + std::to_string(stale) + " temporary files left by earlier runs");
  engine::PlayerPrefs::Open(engine::Application::persistentDataPath());
  engine::MusicFinder::SetMusicFolder(options.musicDir);
  // Without a window nobody can answer the question: the command line does.
  using engine::MusicAccessPolicy;
  engine::MusicPermission::SetPolicy(!options.headless    ? MusicAccessPolicy::Ask
                                     : options.grantMusic ? MusicAccessPolicy::Granted
                                                          : MusicAccessPolicy::Refused);
  if (options.revokeMusic) engine::MusicPermission::Revoke();
  engine::InstallEngineModules();
  RegisterGame(options);
  // Every start, whichever scene it opens on, speaks the player's language
  // (the splash applies it again, as the first scene always does).
  ApplyStoredLanguage();
  return true;
}

long RunHeadlessFrames(const Options& options, const std::function<bool()>& done,
                       const std::function<bool()>& waiting) {
  const double dt = 1.0 / options.fps;
  long limit = -1;
  if (options.frames) limit = *options.frames;
  if (options.seconds) {
    long bySeconds = static_cast<long>(std::llround(*options.seconds * options.fps));
    limit = limit < 0 ? bySeconds : std::min(limit, bySeconds);
  }
  long frames = 0;
  long counted = 0;
  double waitedSeconds = 0.0;
  engine::World& world = engine::World::Get();
  while ((limit < 0 || counted < limit) && !engine::Application::quitRequested()) {
    if (done && done()) break;
    const bool uncounted = waiting && waiting();
    const auto before = std::chrono::steady_clock::now();
    world.Step(dt);
    ++frames;
    if (!uncounted) {
      ++counted;
      continue;
    }
    waitedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    if (waitedSeconds > kMaxWaitSeconds) {
      engine::Log::Error("kuvo: the game waited too long for its song's analysis; stopping");
      break;
    }
  }
  return frames;
}

void StopHost() {
  engine::Application::NotifyQuit();
  engine::PlayerPrefs::Save();
  // Scenes first (their objects may still call game services), then the
  // game's services, then the engine services below them.
  engine::ResetEngineState();
  ShutdownGame();
  engine::AdNetwork::Reset();
  FolderLock().Release();
}

std::string FirstScene(const Options& options) {
  if (!options.scene.empty()) return options.scene;
  // Checking a given resource server opens on the update screen itself.
  if (!options.updateUrl.empty() && engine::SceneManager::Exists("UpdateScene")) return "UpdateScene";
  for (const char* name : {"SplashScene", "GameLogoScene", "Bootstrap"})
    if (engine::SceneManager::Exists(name)) return name;
  return "Bootstrap";
}
