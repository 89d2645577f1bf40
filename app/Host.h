// Host: brings the engine up for the game, runs frames, shuts it down.
#pragma once
#include <functional>
#include <string>

#include "Options.h"

// Sets folders, opens the settings, registers every component type.
// Returns false (after printing why) when the game cannot start.
bool StartHost(const Options& options);
// Runs headless frames at 1/fps until `frames`/`seconds` are used up, the
// game asks to quit, or `done` says so. Frames during which `waiting` says
// the game waits for outside work (a song's analysis) do not count towards
// the limit; such waiting ends after kMaxWaitSeconds of real time. Returns
// the number of frames run.
long RunHeadlessFrames(const Options& options, const std::function<bool()>& done = {},
                       const std::function<bool()>& waiting = {});
inline constexpr double kMaxWaitSeconds = 1800.0;
void StopHost();
// The scene a run starts in: --scene, else the game's first scene.
std::string FirstScene(const Options& options);
