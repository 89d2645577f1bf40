// UI: registration of the user-interface components, hit testing, and the
// pointer routing.
//
// Routing: once per frame, right after Input has built the frame's state,
// the primary pointer of Input (the mouse or the first finger) is routed:
//   down  → PointerDown to the control under it (the press);
//   moved → past a 10 px threshold, BeginDrag then Drag to the first drag
//           taker at or above the pressed object (a different drag taker
//           cancels the press's click);
//   up    → PointerUp to the press, EndDrag to the drag, and PointerClick
//           when the pointer is released over the same control it pressed.
// Hosts feed Input; they do not call the UI directly.
#pragma once
#include <string_view>

#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"

namespace engine {

class Button;
class EventTrigger;
class GameObject;
class Graphic;
class Selectable;

struct RaycastResult {
  // The top-most raycast-target graphic under the point, or none.
  GameObject* gameObject = nullptr;
  // The nearest object at or above it that takes a click or a press (a
  // button, toggle, slider or event hook), or none: the hit is blocked.
  GameObject* handler = nullptr;
  Selectable* selectable = nullptr;  // on `handler`, if any
  EventTrigger* trigger = nullptr;   // on `handler`, if any
  explicit operator bool() const { return handler != nullptr; }
};

struct UI {
  static void Install();

  static RaycastResult Raycast(Vector2 screenPoint);

  // The routing above, for one pointer; Install plugs the primary pointer of
  // Input into these.
  static void PointerDown(Vector2 screenPoint, int pointerId = 0);
  static void PointerMove(Vector2 screenPoint, int pointerId = 0);
  static void PointerUp(Vector2 screenPoint, int pointerId = 0);

  // A tap on the object: PointerDown, PointerUp and PointerClick delivered to
  // the takers at or above it, with no hit test. Returns whether a click
  // taker heard it (a control that is not interactable ignores it).
  static bool Click(GameObject* target);
  // The same for the active object at "Root/Child/…" (or with that name);
  // an error line when there is none.
  static bool Click(std::string_view path);

  static constexpr float kDragThreshold = 10.0f;
};

}  // namespace engine
