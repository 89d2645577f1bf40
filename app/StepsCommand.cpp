#include "StepsCommand.h"

#include <cstdio>

#include "Host.h"
#include "engine/core/Application.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/SceneManager.h"
#include "engine/steps/StepRunner.h"
#include "gameplay/GameManager.h"

std::optional<StepsRun> ReadStepsFile(const std::string& path) {
  engine::StepScript script = engine::LoadStepScript(path);
  if (script.error) {
    // Without a line number the message stands alone, without the path.
    if (script.error->line > 0)
      std::fprintf(stderr, "kuvo: %s:%d: %s\n", path.c_str(), script.error->line, script.error->message.c_str());
    else
      std::fprintf(stderr, "kuvo: %s\n", script.error->message.c_str());
    return std::nullopt;
  }
  return StepsRun{std::move(script), std::make_unique<engine::LogCapture>()};
}

void ReportStepFailure(const std::string& path, const std::string& failure) {
  std::fprintf(stderr, "kuvo: %s: step failed at %s\n", path.c_str(), failure.c_str());
}

void StepsAutoplay::BeforeFrame() {
  // A fresh bot for every game: its memory of played figures is per game.
  if (GameManager::instance != game_) {
    game_ = GameManager::instance;
    bot_ = AutoPlayer{};
  }
  // Between games the instance is null, and the bot rests until the next one appears.
  if (game_) bot_.Step();
}

int RunHeadlessSteps(const Options& options, StepsRun& steps) {
  // Steps wait in game time; on the fixed-step clock a folder scan or a song
  // load would otherwise finish at whatever frame the machine allows.
  engine::BackgroundWork::SetFrameClockWaits(true);
  engine::StepRunner runner(steps.script.steps, {}, std::move(steps.log));
  StepsAutoplay autoplay;
  const std::string scene = FirstScene(options);
  if (!engine::SceneManager::LoadSceneNow(scene)) {
    std::fprintf(stderr, "kuvo: cannot load scene %s\n", scene.c_str());
    return 2;
  }
  RunHeadlessFrames(options, [&] {
    if (options.autoplay) autoplay.BeforeFrame();
    runner.BeforeFrame();
    return runner.finished();
  });
  if (!runner.finished())
    runner.Abandon("the run ended before this step was done (a --frames/--seconds limit, or the game quit)");
  if (runner.exitCode() != 0) ReportStepFailure(options.stepsFile, runner.failure());
  return runner.exitCode();
}
