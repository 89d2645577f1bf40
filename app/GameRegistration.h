// GameRegistration: everything the game adds to the engine before its first
// scene: its component types for scene documents, and the data start-up
// (database upgrade, catalogue into the game state, first-run copy).
#pragma once
#include "Options.h"

void RegisterGame(const Options& options);

// Releases what RegisterGame and the game left process-wide, in order: the
// host calls it on quit after the scenes are gone and before the engine's
// services are reset.
void ShutdownGame();
