// InputEvent: one raw happening of an input device (a finger touching,
// moving or lifting, a key or mouse button going down or up, the mouse
// moving), as sources deliver them and recordings store them.
//
// Positions are screen pixels with the origin at the bottom-left corner and
// y growing upwards (a source whose device counts y downwards flips it).
// `time` is in the clock of whoever made the event: a timeline's events
// become due when its clock reaches them; a recorder stamps its own clock.
#pragma once
#include <optional>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/input/Gamepad.h"
#include "engine/input/KeyCode.h"

namespace engine {

enum class InputEventKind {
  TouchDown,
  TouchMove,
  TouchUp,
  TouchCancel,
  KeyDown,
  KeyUp,
  MouseDown,
  MouseUp,
  MouseMove,
  PadDown,  // a gamepad button (`button` holds its GamepadButton)
  PadUp,
};

// "touchDown", "touchMove", "touchUp", "touchCancel", "keyDown", "keyUp",
// "mouseDown", "mouseUp", "mouseMove", "padDown", "padUp": the names used in
// input scripts.
std::string_view InputEventKindName(InputEventKind kind);
std::optional<InputEventKind> InputEventKindFromName(std::string_view name);

struct InputEvent {
  double time = 0.0;
  InputEventKind kind = InputEventKind::TouchDown;
  int finger = 0;               // touch events
  int button = 0;               // mouse button events: 0 left, 1 right, 2 middle; pad events: GamepadButton
  Vector2 position;             // touch and mouse events
  KeyCode key = KeyCode::None;  // key events

  bool isTouch() const { return kind <= InputEventKind::TouchCancel; }
  bool isKey() const { return kind == InputEventKind::KeyDown || kind == InputEventKind::KeyUp; }
  bool isMouse() const { return kind >= InputEventKind::MouseDown && kind <= InputEventKind::MouseMove; }
  bool isPad() const { return kind == InputEventKind::PadDown || kind == InputEventKind::PadUp; }
  bool operator==(const InputEvent&) const = default;

  static InputEvent TouchDown(int finger, Vector2 position, double time = 0.0);
  static InputEvent TouchMove(int finger, Vector2 position, double time = 0.0);
  static InputEvent TouchUp(int finger, Vector2 position, double time = 0.0);
  static InputEvent TouchCancel(int finger, Vector2 position, double time = 0.0);
  static InputEvent KeyDown(KeyCode key, double time = 0.0);
  static InputEvent KeyUp(KeyCode key, double time = 0.0);
  static InputEvent MouseDown(int button, Vector2 position, double time = 0.0);
  static InputEvent MouseUp(int button, Vector2 position, double time = 0.0);
  static InputEvent MouseMove(Vector2 position, double time = 0.0);
  static InputEvent PadDown(GamepadButton button, double time = 0.0);
  static InputEvent PadUp(GamepadButton button, double time = 0.0);
};

}  // namespace engine
