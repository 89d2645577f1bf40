// WindowHost: the interactive run of the game: an SDL window with the GL
// renderer, SDL audio output and SDL input around the same frame loop the
// headless host runs.
//
// Call after StartHost(options). `enterGame`, when given, loads the first
// scene once the window, audio and input are up (and returns false when it
// cannot); otherwise the scene named by --scene (or the game's first) is loaded.
// Returns the process exit status: 0 after the player closed the window or
// the game quit, 0 after a --screenshot was written, 2 when no window could
// be opened or the first scene did not load, 3 when the screenshot could
// not be written.
//
// --screenshot FILE --at SECONDS writes the picture of the first frame whose
// song time (the playing song's clock, or seconds since the first scene
// without one) reaches SECONDS (half a second without --at), logs where the
// camera shows the player and the track ("screenshot probe ..."), then ends
// the run. Escape during play presses the pause button; keyboard gestures
// (see SdlInputSource) are on only during play.
#pragma once
#include <functional>

#include "Options.h"
#include "StepsCommand.h"

// With `steps`, the run plays them (see StepsCommand.h) and returns their exit status.
int RunWindowed(const Options& options, const std::function<bool()>& enterGame = {}, StepsRun* steps = nullptr);
// True when a window system is reachable: DISPLAY or WAYLAND_DISPLAY is set
// and names a server that answers.
bool WindowSystemAvailable();
