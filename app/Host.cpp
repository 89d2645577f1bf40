#include "Host.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Modules.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/MusicFinder.h"
#include "engine/platform/MusicPermission.h"
#include "engine/prefs/PlayerPrefs.h"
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
  engine::PlayerPrefs::Open(engine::Application::persistentDataPath());
  engine::MusicFinder::SetMusicFolder(options.musicDir);
  // Without a window nobody can answer the question: the command line does.
  using engine::MusicAccessPolicy;
  engine::MusicPermission::SetPolicy(!options.headless ? MusicAccessPolicy::Ask
                                     : options.grantMusic ? MusicAccessPolicy::Granted
                                                          : MusicAccessPolicy::Refused);
  if (options.revokeMusic) engine::MusicPermission::Revoke();
  engine::InstallEngineModules();
  RegisterGame(options);
  return true;
}

long RunHeadlessFrames(const Options& options, const std::function<bool()>& done) {
  const double dt = 1.0 / options.fps;
  long limit = -1;
  if (options.frames) limit = *options.frames;
  if (options.seconds) {
    long bySeconds = static_cast<long>(std::llround(*options.seconds * options.fps));
    limit = limit < 0 ? bySeconds : std::min(limit, bySeconds);
  }
  long frames = 0;
  engine::World& world = engine::World::Get();
  while ((limit < 0 || frames < limit) && !engine::Application::quitRequested()) {
    if (done && done()) break;
    world.Step(dt);
    ++frames;
  }
  return frames;
}

void StopHost() {
  engine::Application::NotifyQuit();
  engine::PlayerPrefs::Save();
  engine::ResetEngineState();
}
