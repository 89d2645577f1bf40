// MenuKeys: the keys of the menu screens, each taken at most once a frame.
// The ring, the page in front of it and a dialog over the page all read the
// same key presses; the first handler to take a key has it, so a page that
// opens or closes on a key does not act on it again in the same frame.
// Handlers that sit in front run first and take their keys before the ones
// behind them (the dialogs return early while they are up).
#pragma once
#include "engine/input/KeyCode.h"

namespace MenuKeys {

// True when `key` went down this frame and no handler has taken it yet; it is
// taken then.
bool Take(engine::KeyCode key);
// Return or Space (a gamepad's A), the keys that press, taken the same way.
bool TakePress();

}  // namespace MenuKeys
