// GameRegistration: everything the game adds to the engine before its first
// scene: its component types for scene documents, and the data start-up
// (database upgrade, catalogue into the game state, first-run copy).
#pragma once
#include "Options.h"

void RegisterGame(const Options& options);

// One keyboard rule for every run, windowed or not: keys are gestures during
// play and move the panels' focus everywhere else (part of RegisterGame;
// installed once per process).
void InstallKeyboardRule();

// Releases what RegisterGame and the game left process-wide, in order: the
// host calls it on quit after the scenes are gone and before the engine's
// services are reset.
void ShutdownGame();
