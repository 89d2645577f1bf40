// Host: brings the engine up for the game, runs frames, shuts it down.
#pragma once
#include <functional>
#include <string>

#include "Options.h"

// Sets folders, opens the settings, registers every component type.
// Returns false (after printing why) when the game cannot start.
bool StartHost(const Options& options);
// Runs headless frames at 1/fps until `frames`/`seconds` are used up, the
// game asks to quit, or `done` says so. Returns the number of frames run.
long RunHeadlessFrames(const Options& options, const std::function<bool()>& done = {});
void StopHost();
// The scene a run starts in: --scene, else the game's first scene.
std::string FirstScene(const Options& options);
