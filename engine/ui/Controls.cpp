/*
 * Measures text, looks up sprites, and drives the pointer-operated controls and the pointer-event
 * hook. For a control, HandlesPointerEvent tells which kinds of event it takes, and OnPointerEvent
 * acts on one and returns whether it was used. Button, Toggle and Slider hand press and release
 * down to Selectable, which keeps the pressed state they share. A toggle or slider setter stores
 * the value, updates the visuals and only then calls the listeners, so a listener sees a control
 * that is already up to date; the WithoutNotify forms leave out that last step.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

const char* EventTriggerTypeName(EventTriggerType type) {
  // Indexed by the enum's numeric value, so the order here must follow the enum's order.
  static const char* const kNames[] = {"PointerEnter",
                                       "PointerExit",
                                       "PointerDown",
                                       "PointerUp",
                                       "PointerClick",
                                       "Drag",
                                       "Drop",
                                       "Scroll",
                                       "UpdateSelected",
                                       "Select",
                                       "Deselect",
                                       "Move",
                                       "InitializePotentialDrag",
                                       "BeginDrag",
                                       "EndDrag",
                                       "Submit",
                                       "Cancel"};
  // A negative value turns into a huge index here, so the single upper bound check below catches
  // it too.
  const auto i = static_cast<size_t>(type);
  return i < sizeof(kNames) / sizeof(kNames[0]) ? kNames[i] : "Unknown";
}

// ---------------------------------------------------------------- graphics

bool Image::SpriteExists(const std::string& path) {
  // Sprite paths carry no extension, so each picture type is tried. An empty path means a plain
  // rectangle and counts as no picture.
  return !path.empty() && Resources::FindFile(path, {".png", ".jpg", ".jpeg"}).has_value();
}

namespace {

// Code points of UTF-8 text, with East Asian wide characters marked.
template <class Fn>
void ForEachCodePoint(const std::string& s, Fn fn) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length. A byte that cannot start a sequence
    // counts as one code point of its own, so the loop moves on by at least one byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each following byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The bound on i + k
    // stops a sequence cut off at the end of the string from reading past it.
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    fn(cp);
    i += len;
  }
}

bool IsWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

// Estimates the width without font metrics: a wide character takes one fontSize, any other 0.55 of
// it. At size 20, two Latin letters give 22 and one wide character gives 20. The result is that of
// the longest line, as no wrapping is considered.
float Text::preferredWidth() const {
  float widest = 0.0f, line = 0.0f;
  ForEachCodePoint(text, [&](uint32_t cp) {
    if (cp == '\n') {
      widest = std::max(widest, line);
      line = 0.0f;
      return;
    }
    line += static_cast<float>(fontSize) * (IsWide(cp) ? 1.0f : 0.55f);
  });
  // The last line has no newline after it to record it, so it is compared here.
  return std::max(widest, line);
}

// Empty text still counts as one line, and a trailing newline adds another. Two lines at size 20
// with lineSpacing 1 give 2 × 20 × 1.15 = 46.
float Text::preferredHeight() const {
  int lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return static_cast<float>(lines) * static_cast<float>(fontSize) * 1.15f * lineSpacing;
}

// ---------------------------------------------------------------- controls

bool Selectable::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::PointerDown || type == EventTriggerType::PointerUp;
}

bool Selectable::OnPointerEvent(EventTriggerType type, PointerEventData&) {
  if (type == EventTriggerType::PointerDown) {
    // Remembers whether this press was accepted, so that the release is reported as used only when
    // its press was. A press on a disabled control also clears any earlier one.
    pressed_ = IsInteractable();
    return pressed_;
  }
  if (type == EventTriggerType::PointerUp) {
    const bool was = pressed_;
    pressed_ = false;
    return was;
  }
  return false;
}

// Code and keyboard can press the button through here as well as the pointer, under the same
// interactable check.
bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

bool Button::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::PointerClick || Selectable::HandlesPointerEvent(type);
}

bool Button::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
  if (type == EventTriggerType::PointerClick) return Click();
  return Selectable::OnPointerEvent(type, data);
}

void Toggle::SetIsOn(bool value) {
  // Setting the current state again ends here, so listeners hear real changes only.
  if (isOn_ == value) return;
  isOn_ = value;
  UpdateGraphic();
  onValueChanged.Invoke(value);
}

void Toggle::SetIsOnWithoutNotify(bool value) {
  isOn_ = value;
  UpdateGraphic();
}

// Shows the graphic object only while the toggle is on, and leaves its active flag alone when it
// already matches.
void Toggle::UpdateGraphic() {
  if (GameObject* go = graphic.get(); go && go->activeSelf() != isOn_) go->SetActive(isOn_);
}

bool Toggle::Click() {
  if (!IsInteractable()) return false;
  SetIsOn(!isOn_);
  return true;
}

bool Toggle::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::PointerClick || Selectable::HandlesPointerEvent(type);
}

bool Toggle::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
  if (type == EventTriggerType::PointerClick) return Click();
  return Selectable::OnPointerEvent(type, data);
}

float Slider::Constrained(float v) const {
  // std::clamp requires lo ≤ hi, while minValue may be the larger bound on a slider whose values
  // run downwards.
  const float lo = std::min(minValue, maxValue);
  const float hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
  // Constrained before the comparison, so a request that lands on the current value is no change:
  // with wholeNumbers, 3.2 on a slider at 3 notifies nobody.
  v = Constrained(v);
  if (v == value_) return;
  value_ = v;
  UpdateVisuals();
  onValueChanged.Invoke(v);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = Constrained(v);
  UpdateVisuals();
}

void Slider::Step(int steps) {
  if (!IsInteractable() || steps == 0) return;
  const float range = std::fabs(maxValue - minValue);
  // Without a stepSize, one step is a twentieth of the range: 0.05 for 0 … 1. With wholeNumbers it
  // is at least 1, since a smaller step could be rounded away and leave the slider stuck.
  float step = stepSize > 0.0f ? stepSize : range / 20.0f;
  if (wholeNumbers) step = std::max(1.0f, std::round(step));
  // Positive steps go towards maxValue, even when that is the smaller bound.
  const float sign = maxValue >= minValue ? 1.0f : -1.0f;
  SetValue(value_ + sign * step * static_cast<float>(steps));
}

// The fill runs from the slider's start to the value, the handle sits on it;
// both keep their own margins and offsets.
void Slider::UpdateVisuals() {
  // Value 3 in 0 … 10 gives t = 0.3. From left to right the fill spans anchors 0 … 0.3; from right
  // to left `at` is 0.7 and the fill spans 0.7 … 1. Only the anchors on the slider's own axis are
  // touched.
  const float t = Mathf::Clamp01(normalizedValue());
  const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  const int axis = horizontal() ? 0 : 1;
  const float at = reversed ? 1.0f - t : t;
  auto set = [axis](Vector2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
  if (RectTransform* fill = fillRect.get()) {
    // Read before the anchors move and written back after, so the offset from the anchors stays
    // the same.
    const Vector2 offset = fill->anchoredPosition();
    set(fill->anchorMin, reversed ? at : 0.0f);
    set(fill->anchorMax, reversed ? 1.0f : at);
    fill->SetAnchoredPosition(offset);
  }
  if (RectTransform* handle = handleRect.get()) {
    const Vector2 offset = handle->anchoredPosition();
    set(handle->anchorMin, at);
    set(handle->anchorMax, at);
    handle->SetAnchoredPosition(offset);
  }
}

float Slider::normalizedValue() const {
  // Equal bounds would divide by zero, so they give 0. Swapped bounds still work: value 7 from 10
  // to 0 gives −3 / −10 = 0.3.
  return maxValue == minValue ? 0.0f : (value_ - minValue) / (maxValue - minValue);
}

// Compares pointer and slider in canvas coordinates. With the rectangle starting at x = 100 and
// 200 wide, a pointer at 150 gives 0.25 from left to right and 0.75 from right to left. Without a
// root canvas the value stays as it is.
void Slider::SetFromPointer(Vector2 screen) {
  auto* rt = GetComponent<RectTransform>();
  Canvas* canvas = rt ? rt->rootCanvas() : nullptr;
  if (!canvas) return;
  const Rect r = rt->canvasRect();
  const Vector2 p = canvas->ScreenToCanvasPoint(screen);
  float t = 0.0f;
  switch (direction) {
    case Direction::LeftToRight:
      t = r.width > 0 ? (p.x - r.x) / r.width : 0.0f;
      break;
    case Direction::RightToLeft:
      t = r.width > 0 ? 1.0f - (p.x - r.x) / r.width : 0.0f;
      break;
    case Direction::BottomToTop:
      t = r.height > 0 ? (p.y - r.y) / r.height : 0.0f;
      break;
    case Direction::TopToBottom:
      t = r.height > 0 ? 1.0f - (p.y - r.y) / r.height : 0.0f;
      break;
  }
  // A drag may run beyond the rectangle; clamping holds the slider at its end.
  SetNormalizedValue(Mathf::Clamp01(t));
}

bool Slider::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::Drag || type == EventTriggerType::InitializePotentialDrag ||
         Selectable::HandlesPointerEvent(type);
}

bool Slider::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
  // Runs first for every event so that the pressed state stays right even when the slider then
  // handles the event itself.
  const bool acted = Selectable::OnPointerEvent(type, data);
  if ((type == EventTriggerType::PointerDown || type == EventTriggerType::Drag) && IsInteractable()) {
    SetFromPointer(data.position);
    return true;
  }
  // Claims the start of a possible drag without changing the value.
  return acted || (type == EventTriggerType::InitializePotentialDrag && IsInteractable());
}

// ---------------------------------------------------------------- event hooks

void EventTrigger::AddListener(EventTriggerType type, std::function<void(PointerEventData&)> listener) {
  Entry entry;
  entry.eventID = type;
  entry.callback.AddListener(std::move(listener));
  // Every call makes a separate entry, even for a kind that already has one.
  triggers.push_back(std::move(entry));
}

bool EventTrigger::Trigger(EventTriggerType type, PointerEventData& data) {
  if (!isActiveAndEnabled()) return false;
  // A listener may add or remove entries: this event reaches the entries
  // that were there when it arrived and are still there.
  ObjectRef<EventTrigger> self(this);
  bool any = false;
  const size_t count = triggers.size();
  for (size_t i = 0; i < count && i < triggers.size() && self; ++i) {
    if (triggers[i].eventID != type) continue;
    any = true;
    triggers[i].callback.Invoke(data);
  }
  return any;
}

// A hook takes every kind of pointer event, whether or not it has an entry
// for it, so a hook on top of a button keeps its clicks from the button.
bool EventTrigger::HandlesPointerEvent(EventTriggerType) const { return true; }

}  // namespace engine
