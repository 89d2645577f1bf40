// Selectable: the base of controls the player presses: Button, Toggle, Slider.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class GameObject;
class RectTransform;

class Selectable : public Behaviour, public PointerHandler {
public:
  bool interactable = true;

  // Interactable, enabled and active in the hierarchy.
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  // True while a pointer that went down on this control is held.
  bool isPressed() const { return pressed_; }

  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;

protected:
  bool pressed_ = false;
};

// Button: calls `onClick` when clicked.
class Button : public Selectable {
public:
  UIEvent<> onClick;
  // The page's way back: Escape presses it while it can be pressed.
  bool cancel = false;

  // A click from code, as a tap would make it: nothing happens unless the
  // button is interactable, enabled and active. Returns whether it clicked.
  bool Click();

  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
};

// Toggle: an on/off switch; a click flips it. `graphic` (optional) is the
// object that shows the "on" look, with its children: active while on.
class Toggle : public Selectable {
public:
  UIEvent<bool> onValueChanged;
  ObjectRef<GameObject> graphic;

  bool isOn() const { return isOn_; }
  // Calls onValueChanged when the value changes.
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);
  bool Click();

  void OnEnable() override { UpdateGraphic(); }
  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;

private:
  friend struct UI;
  void UpdateGraphic();
  bool isOn_ = false;
};

// Slider: a value between minValue and maxValue, set by pressing or dragging
// along the control's rectangle, or by steps (the arrow keys). Two optional
// children show the value: `fillRect` is stretched from the start to the
// value, `handleRect` is anchored at the value.
class Slider : public Selectable {
public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  Direction direction = Direction::LeftToRight;
  // One step of Step(); 0 means a twentieth of the range (1 with wholeNumbers).
  float stepSize = 0.0f;
  ObjectRef<RectTransform> fillRect;
  ObjectRef<RectTransform> handleRect;
  UIEvent<float> onValueChanged;

  float value() const { return value_; }
  // Clamped (and rounded with wholeNumbers); calls onValueChanged on a change.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float normalizedValue() const;
  void SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * t); }
  // Moves the value by `steps` steps (negative: towards minValue).
  void Step(int steps);
  bool horizontal() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft; }
  // Whether a key that points the screen's way (right or up) raises the value.
  bool forward() const { return direction == Direction::LeftToRight || direction == Direction::BottomToTop; }

  void OnEnable() override { UpdateVisuals(); }
  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;

private:
  friend struct UI;
  float Constrained(float v) const;
  void SetFromPointer(Vector2 screen);
  void UpdateVisuals();
  float value_ = 0.0f;
};

}  // namespace engine
