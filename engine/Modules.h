// Modules: one call that makes the engine ready: registers the engine's
// component types for documents and plugs each module into the frame loop.
// Idempotent; tests call it from their fixtures.
#pragma once

namespace engine {

void InstallEngineModules();
// Destroys every object, clears scenes, caches and input/audio state, and
// resets the clock, keeping registrations. For tests and for the host's shutdown.
void ResetEngineState();

}  // namespace engine
