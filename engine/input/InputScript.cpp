/*
 * Converts input events to and from their JSON script form. Parsing goes through a size and depth
 * limited JSON reader, finds the event list, checks each entry on its own and sorts the accepted
 * ones by time. One bad entry costs only itself, while a document without a list yields no result
 * at all. Formatting writes the same fields the reader expects for each kind, so a change to one
 * side needs the matching change on the other.
 */
#include "engine/input/InputScript.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/files/JsonFile.h"

namespace engine {

using nlohmann::json;

namespace {

// Caps the warnings per script, so a long malformed file cannot flood the log.
constexpr int kMaxEventWarnings = 10;

// Reads one event; on failure says why in `why`.
bool ReadEvent(const json& j, InputEvent& e, std::string& why) {
  // Failure may leave `e` partly filled, so the caller must drop it whenever this returns false.
  if (!j.is_object()) {
    why = "an event must be an object";
    return false;
  }
  const auto time = j.find("time");
  if (time == j.end() || !time->is_number()) {
    why = "\"time\" must be a number";
    return false;
  }
  e.time = time->get<double>();
  // InputRecorder clamps its stamps to 0 or more, so recorded times pass this check.
  if (!std::isfinite(e.time) || e.time < 0) {
    why = "\"time\" must be a number of seconds, 0 or more";
    return false;
  }
  const auto kind = j.find("kind");
  if (kind == j.end() || !kind->is_string()) {
    why = "\"kind\" must be a string";
    return false;
  }
  const auto parsedKind = InputEventKindFromName(kind->get<std::string>());
  if (!parsedKind) {
    why = fmt::format("unknown kind \"{}\"", kind->get<std::string>());
    return false;
  }
  e.kind = *parsedKind;

  // Key events finish in this branch: a finger, button or position given with one is ignored, not
  // checked.
  if (e.isKey()) {
    const auto key = j.find("key");
    if (key == j.end() || !key->is_string()) {
      why = "a key event needs \"key\", a key name such as \"Space\" or \"A\"";
      return false;
    }
    const auto parsedKey = KeyCodeFromName(key->get<std::string>());
    if (!parsedKey) {
      why = fmt::format("unknown key \"{}\"", key->get<std::string>());
      return false;
    }
    e.key = *parsedKey;
    return true;
  }

  // Here "button" is a name, whereas mouse events below take an integer under the same field.
  if (e.isPad()) {
    const auto button = j.find("button");
    const auto parsed = button != j.end() && button->is_string() ? GamepadButtonFromName(button->get<std::string>())
                                                                 : std::optional<GamepadButton>{};
    if (!parsed) {
      why = "a gamepad event needs \"button\", a button name such as \"A\" or \"DPadUp\"";
      return false;
    }
    e.button = static_cast<int>(*parsed);
    return true;
  }

  // Both fields are optional and keep their default of 0 when absent. A value written as 1.0 is
  // refused, because JSON floats do not count as integers.
  for (const char* field : {"finger", "button"}) {
    const auto it = j.find(field);
    if (it == j.end()) continue;
    if (!it->is_number_integer()) {
      why = fmt::format("\"{}\" must be an integer", field);
      return false;
    }
    (std::string_view(field) == "finger" ? e.finger : e.button) = it->get<int>();
  }
  // Applies to touch events too: a touch carrying "button": 7 is skipped although touches do not
  // use the field.
  if (e.button < 0 || e.button > 2) {
    why = "\"button\" must be 0 (left), 1 (right) or 2 (middle)";
    return false;
  }
  const auto position = j.find("position");
  // The array and size tests must come before the indexing, which relies on two elements being
  // there.
  if (position == j.end() || !position->is_array() || position->size() != 2 || !(*position)[0].is_number() ||
      !(*position)[1].is_number()) {
    why = "\"position\" must be [x, y] in pixels";
    return false;
  }
  e.position = Vector2{(*position)[0].get<float>(), (*position)[1].get<float>()};
  // Checked after the conversion to float, since a number such as 1e300 is finite as a double but
  // too large for a float.
  if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y)) {
    why = "\"position\" must hold finite numbers";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<InputEvent>> ParseInputScript(std::string_view text, std::string_view sourceName) {
  std::string why;
  std::optional<json> parsed = ParseJsonBounded(text, kInputScriptLimits, &why);
  if (!parsed) {
    Log::Error(fmt::format("Input script \"{}\" was not read: it is {}", sourceName, why));
    return std::nullopt;
  }
  json& doc = *parsed;
  // Points into `parsed`, which therefore has to outlive the loop below.
  const json* list = nullptr;
  if (doc.is_array()) {
    list = &doc;
  } else if (doc.is_object() && doc.contains("events") && doc["events"].is_array()) {
    list = &doc["events"];
  } else {
    Log::Error(fmt::format("Input script \"{}\" was not read: expected an array of events or an object with \"events\"",
                           sourceName));
    return std::nullopt;
  }

  std::vector<InputEvent> events;
  events.reserve(list->size());
  int skipped = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    InputEvent e;
    std::string problem;
    if (ReadEvent((*list)[i], e, problem)) {
      events.push_back(e);
      continue;
    }
    // `i` is the entry's zero-based place in the script, not in the result. With 12 bad entries,
    // ten get their own warning and the line after the loop reports all 12.
    if (++skipped <= kMaxEventWarnings)
      Log::Warning(fmt::format("Input script \"{}\": event {} skipped: {}", sourceName, i, problem));
  }
  if (skipped > kMaxEventWarnings)
    Log::Warning(fmt::format("Input script \"{}\": {} malformed events skipped in all", sourceName, skipped));
  // Stability matters for events sharing a time: a touchDown and touchUp both at 1.0 must stay in
  // file order, or the lift could come before the press.
  std::stable_sort(events.begin(), events.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
  return events;
}

std::string FormatInputScript(const std::vector<InputEvent>& events) {
  // One event per line keeps recordings readable and diffable.
  std::string out = "{\"version\": 1, \"events\": [";
  for (size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    // The ordered variant keeps insertion order, so each line starts with the time; plain json
    // would sort the keys by name.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["time"] = e.time;
    j["kind"] = std::string(InputEventKindName(e.kind));
    if (e.isKey()) {
      j["key"] = std::string(KeyCodeName(e.key));
    } else if (e.isPad()) {
      j["button"] = std::string(GamepadButtonName(static_cast<GamepadButton>(e.button)));
    } else {
      // Fields left out here read back as 0, the value the InputEvent factories give them.
      if (e.isTouch()) j["finger"] = e.finger;
      if (e.kind == InputEventKind::MouseDown || e.kind == InputEventKind::MouseUp) j["button"] = e.button;
      j["position"] = {e.position.x, e.position.y};
    }
    // The comma goes before every entry but the first, so there is no trailing one and an empty
    // list still gives valid JSON.
    out += i == 0 ? "\n  " : ",\n  ";
    out += j.dump();
  }
  out += "\n]}\n";
  return out;
}

}  // namespace engine
