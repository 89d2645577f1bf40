/*
 * Builds raw input events and translates their kinds to and from the names used in scripts. The
 * public factories go through two helpers, one for events with a finger, button and position, the
 * other for keys; what a helper leaves unset keeps InputEvent's defaults. Both directions of the
 * translation share one table, so a name made from a valid kind reads back as that kind.
 */
#include "engine/input/InputEvent.h"

#include <array>

namespace engine {

namespace {
// Indexed by the kind's numeric value, so the order must match InputEventKind: PadDown is 9 and
// finds "padDown" at index 9.
constexpr std::array<std::string_view, 11> kKindNames = {
    "touchDown", "touchMove", "touchUp",   "touchCancel", "keyDown", "keyUp",
    "mouseDown", "mouseUp",   "mouseMove", "padDown",     "padUp",
};

InputEvent Pointer(InputEventKind kind, int finger, int button, Vector2 position, double time) {
  InputEvent e;
  e.time = time;
  e.kind = kind;
  e.finger = finger;
  e.button = button;
  e.position = position;
  return e;
}

InputEvent Key(InputEventKind kind, KeyCode key, double time) {
  InputEvent e;
  e.time = time;
  e.kind = kind;
  e.key = key;
  return e;
}
}  // namespace

// A value outside the table gives an empty view. The views point at string literals, so callers
// may keep them.
std::string_view InputEventKindName(InputEventKind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < kKindNames.size() ? kKindNames[i] : std::string_view{};
}

// The match is exact and case-sensitive; ReadEvent rejects an event whose name finds nothing here.
std::optional<InputEventKind> InputEventKindFromName(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<InputEventKind>(i);
  return std::nullopt;
}

InputEvent InputEvent::TouchDown(int finger, Vector2 position, double time) {
  return Pointer(InputEventKind::TouchDown, finger, 0, position, time);
}
InputEvent InputEvent::TouchMove(int finger, Vector2 position, double time) {
  return Pointer(InputEventKind::TouchMove, finger, 0, position, time);
}
InputEvent InputEvent::TouchUp(int finger, Vector2 position, double time) {
  return Pointer(InputEventKind::TouchUp, finger, 0, position, time);
}
InputEvent InputEvent::TouchCancel(int finger, Vector2 position, double time) {
  return Pointer(InputEventKind::TouchCancel, finger, 0, position, time);
}
InputEvent InputEvent::KeyDown(KeyCode key, double time) { return Key(InputEventKind::KeyDown, key, time); }
InputEvent InputEvent::KeyUp(KeyCode key, double time) { return Key(InputEventKind::KeyUp, key, time); }
InputEvent InputEvent::MouseDown(int button, Vector2 position, double time) {
  return Pointer(InputEventKind::MouseDown, 0, button, position, time);
}
InputEvent InputEvent::MouseUp(int button, Vector2 position, double time) {
  return Pointer(InputEventKind::MouseUp, 0, button, position, time);
}
InputEvent InputEvent::MouseMove(Vector2 position, double time) {
  return Pointer(InputEventKind::MouseMove, 0, 0, position, time);
}

// Pad buttons share the int field of mouse buttons, so `button` can only be read together with the
// kind.
InputEvent InputEvent::PadDown(GamepadButton button, double time) {
  return Pointer(InputEventKind::PadDown, 0, static_cast<int>(button), {}, time);
}
InputEvent InputEvent::PadUp(GamepadButton button, double time) {
  return Pointer(InputEventKind::PadUp, 0, static_cast<int>(button), {}, time);
}

}  // namespace engine
