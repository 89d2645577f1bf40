#include "Host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Modules.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/AtomicFile.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "GameRegistration.h"

bool StartHost(const Options& options) {
  namespace fs = std::filesystem;
  engine::Application::SetHeadless(options.headless);
  if (!options.dataDir.empty()) engine::Application::SetPersistentDataPath(fs::absolute(options.dataDir));
  std::error_code ec;
  fs::create_directories(engine::Application::persistentDataPath(), ec);
  if (ec) {
    std::fprintf(stderr, "kuvo: cannot use the data folder %s: %s\n",
                 engine::Application::persistentDataPath().c_str(), ec.message().c_str());
    return false;
  }
  // Writers killed mid-write (a crash, a power cut) leave their temporary
  // files behind; nothing else would ever remove them.
  if (int stale = engine::CleanStaleTempFiles(engine::Application::persistentDataPath()); stale > 0)
    engine::Log::Info("removed " + std::to_string(stale) + " temporary files left by earlier runs");
  engine::PlayerPrefs::Open(engine::Application::persistentDataPath());
  engine::InstallEngineModules();
  RegisterGame(options);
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
}
