// Input scripts: the JSON form of a list of input events, shared by scripted
// replays (--input) and recordings (--record).
//
//   {"version": 1, "events": [
//     {"time": 1.25, "kind": "touchDown", "finger": 0, "position": [640, 360]},
//     {"time": 1.30, "kind": "touchMove", "finger": 0, "position": [640, 420]},
//     {"time": 1.35, "kind": "touchUp",   "finger": 0, "position": [640, 420]},
//     {"time": 2.00, "kind": "keyDown", "key": "Space"},
//     {"time": 2.10, "kind": "mouseDown", "button": 0, "position": [10, 20]}]}
//
// A bare array of events is accepted too (hand-written scripts). "finger"
// and "button" default to 0; "position" is [x, y] in pixels, y up.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/JsonFile.h"
#include "engine/input/InputEvent.h"

namespace engine {

// Events in time order (ties keep file order). A document that is not JSON
// or not a list of events gives nullopt and one error line naming
// `sourceName`; single malformed events are skipped with a warning each.
// Scripts are read as outside data: a recording of a long game is a few MiB,
// and events nest three levels.
inline constexpr JsonLimits kInputScriptLimits{size_t{16} << 20, 16};

std::optional<std::vector<InputEvent>> ParseInputScript(std::string_view text, std::string_view sourceName);

std::string FormatInputScript(const std::vector<InputEvent>& events);

}  // namespace engine
