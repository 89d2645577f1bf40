// Pointer events: what the pointer routing (UI.h) delivers to controls and
// hooks, and the interface of everything that takes them.
#pragma once
#include "engine/core/Math.h"

namespace engine {

class GameObject;

// Numbered as documents and scripts of the common engines number them.
enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};
const char* EventTriggerTypeName(EventTriggerType type);

struct PointerEventData {
  int pointerId = 0;
  Vector2 position;       // screen pixels, origin lower-left
  Vector2 pressPosition;  // where the press began
  Vector2 delta;          // since the previous event of this pointer
  bool dragging = false;
  int clickCount = 0;
  GameObject* pointerPress = nullptr;  // the object that took the press, if any
};

// A component that takes pointer events. Events go to the first object at
// or above the one under the pointer that has a taker for that event; every
// taker of that object hears it.
class PointerHandler {
public:
  virtual ~PointerHandler() = default;
  virtual bool HandlesPointerEvent(EventTriggerType type) const = 0;
  // Returns whether the taker acted on it (a control that is not
  // interactable hears a click but ignores it).
  virtual bool OnPointerEvent(EventTriggerType type, PointerEventData& data) = 0;
};

}  // namespace engine
