// kuvo [--headless] --steps FILE [--data-dir DIR]
//
// Plays a list of player steps (engine/steps) on the normal game from its
// first scene; with --autoplay the bot plays the games it starts. Exit status: 0 when the list ran to its end or quit,
// 1 when a step failed (the step, its line and what was seen instead go to stderr), 2 when the file is malformed or
// unreadable (the line and what was wrong).
#pragma once
#include <memory>
#include <optional>

#include "Options.h"
#include "engine/core/Log.h"
#include "engine/steps/StepScript.h"
#include "gameplay/AutoPlayer.h"

class GameManager;

struct StepsRun {
  engine::StepScript script;
  // Opened when the file is read, so expect-log sees the game's start-up too.
  std::unique_ptr<engine::LogCapture> log;
};

// With --autoplay, the player bot plays every game the steps start (one
// bot per game). Call before each frame.
class StepsAutoplay {
public:
  void BeforeFrame();

private:
  const GameManager* game_ = nullptr;
  AutoPlayer bot_;
};

// Reads the steps file; on a malformed one prints why and gives nullopt.
std::optional<StepsRun> ReadStepsFile(const std::string& path);
// Headless: runs the steps on the started host until they end.
int RunHeadlessSteps(const Options& options, StepsRun& steps);
// How a failed run is reported on stderr.
void ReportStepFailure(const std::string& path, const std::string& failure);
