// kuvo-game: the game and its command line (started by kuvo, see Launcher.cpp).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Host.h"
#include "Options.h"
#include "WindowHost.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"

#include "ImportCommand.h"
#include "PlayCommand.h"
#include "StepsCommand.h"

// Turns the command line into one run of the game and returns its exit status. Questions that need
// no game are answered first, then a missing display switches the run to headless, and only then
// does the host start. One kind of run follows: windowed, steps, import, a single game or a plain
// scene. Once the host has started, each return stops it first.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options = ParseOptions(args);
  if (const auto answered = AnswerWithoutTheGame(options, engine::Application::version())) return *answered;
  if (!options.headless && !WindowSystemAvailable()) {
    std::fprintf(stderr, "kuvo: no display found, running the headless demo instead\n");
    options.headless = true;
    // Asked for nothing in particular: something worth watching, a whole
    // game of the first built-in song played by the bot, with its result.
    const bool nothingAsked = !options.frames && !options.seconds && options.stepsFile.empty() && !options.songId &&
                              !options.tutorial && !options.importMusic && options.scene.empty() &&
                              options.inputFile.empty();
    if (nothingAsked) {
      std::fprintf(stderr, "kuvo: the demo: built-in song 1, played by the autoplay bot\n");
      options.songId = 1;
      options.autoplay = true;
    } else if (!options.frames && !options.seconds && options.stepsFile.empty()) {
      // Covers --song and --tutorial too: with seconds set, RunHeadlessPlay does not apply its own
      // 1800 s limit.
      options.seconds = 5.0;
    }
  }
  // A malformed steps file is reported before anything starts.
  std::optional<StepsRun> steps;
  if (!options.stepsFile.empty() && !(steps = ReadStepsFile(options.stepsFile))) return 2;
  if (!StartHost(options)) return 2;
  int status = 0;
  if (!options.headless) {
    status = RunWindowed(options, {}, steps ? &*steps : nullptr);
    StopHost();
    return status;
  }
  // The order of these checks settles combined options: given both --steps and --song, the steps
  // run and RunHeadlessPlay is not reached.
  if (steps) {
    status = RunHeadlessSteps(options, *steps);
    StopHost();
    return status;
  }
  if (options.importMusic) {
    status = RunHeadlessImport(options);
    StopHost();
    return status;
  }
  if (options.songId || options.tutorial) {
    status = RunHeadlessPlay(options);
    StopHost();
    return status;
  }
  const std::string scene = FirstScene(options);
  if (!engine::SceneManager::LoadSceneNow(scene)) {
    std::fprintf(stderr, "kuvo: cannot load scene %s\n", scene.c_str());
    StopHost();
    return 2;
  }
  // The status is still 0 here, so once the scene has loaded the run counts as a success however
  // many frames it made.
  long frames = RunHeadlessFrames(options);
  engine::Log::Info("ran " + std::to_string(frames) + " frames of " + scene);
  StopHost();
  return status;
}
