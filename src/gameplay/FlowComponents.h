// Registers the component types of the game's flow (lives, revive, pause,
// results, tutorial, camera, screen effects, transitions, sounds, progress)
// with the engine, so that scene and template documents can name them.
// Idempotent.
#pragma once

void RegisterFlowComponents();
