/*
 * Turns touch, mouse, key and gamepad events into per-frame state that Input's queries read.
 * BeginFrame must run once at the start of each frame: it clears the last frame's edges, puts
 * held-back events before new ones, turns pad buttons into keys, records, adds keyboard gestures,
 * applies what fits and rebuilds the touch list. An event that would hide an earlier one on the
 * same target waits a frame, so a quick tap is still seen going down and coming up. All of it
 * shares the one state behind S(), without locking.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr int kMouseButtons = 3;

// Also stands for the left mouse button and for gestures made by keys, under reserved ids.
// lastChange is when it last began, moved or ended, and deltaTime is measured from it at the next
// change.
struct Finger {
  int id = 0;
  Vector2 position;
  Vector2 previous;  // position when the frame began
  TouchPhase phase = TouchPhase::Began;
  float deltaTime = 0.0f;
  double lastChange = 0.0;
  uint64_t order = 0;
  bool beganThisFrame = false;
  bool endedThisFrame = false;
};

// What has already happened to a finger, key or button in this frame decides
// whether a further event still fits in it; events that do not wait for the
// next frame, and so does everything after them for the same target.
struct Deferral {
  std::set<int> fingers;
  std::set<int> keys;
  std::set<int> buttons;
};

struct InputState {
  std::vector<Finger> fingers;
  // The finger that acts as mouse button 0. It is the first to go down while there is none, and a
  // finger already held does not take over when it lifts.
  std::optional<int> primary;
  uint64_t nextOrder = 0;
  // keys is what is held; keysDown and keysUp mark changes in this frame and are cleared by the
  // next.
  std::bitset<kKeyCodeLimit> keys, keysDown, keysUp;
  std::array<bool, kMouseButtons> buttons{}, buttonsDown{}, buttonsUp{};
  Vector2 mouse;
  std::vector<InputEvent> carried;   // deferred from the previous frame
  std::vector<InputEvent> injected;  // for the next frame
  std::vector<std::unique_ptr<InputSource>> sources;
  std::unique_ptr<InputRecorder> recorder;
  std::vector<Touch> touches;
  double frameTime = 0.0;
  bool keyboardGestures = false;
  InputDevice lastDevice = InputDevice::Touch;
  Vector2 gestureArea{1280.0f, 720.0f};
};

// Never destroyed: a recorder must not be written during process exit,
// when the log may already be gone; the host ends recordings explicitly.
InputState& S() {
  static InputState* state = new InputState;
  return *state;
}

Finger* FindFinger(int id) {
  for (auto& f : S().fingers)
    if (f.id == id) return &f;
  return nullptr;
}

// ApplyKey and the key queries ask this first, because the bitset's operator[] does not check its
// index.
bool ValidKey(KeyCode key) {
  const int k = static_cast<int>(key);
  return key != KeyCode::None && k > 0 && k < kKeyCodeLimit;
}

// Applies one pointer event of finger `id`; returns false when it must wait.
bool ApplyPointer(InputEventKind kind, int id, Vector2 position, double now, Deferral& d) {
  if (d.fingers.count(id)) return false;
  InputState& s = S();
  Finger* f = FindFinger(id);
  // One phase per frame is all a Touch can report. A down, move and up that arrive together
  // therefore spread over three frames: Began, then Moved, then Ended.
  if (f && (f->beganThisFrame || f->endedThisFrame)) {
    d.fingers.insert(id);
    return false;
  }
  switch (kind) {
    case InputEventKind::TouchDown:
      if (f) {  // a second down of a held finger is only a position
        f->position = position;
        return true;
      }
      s.fingers.push_back(Finger{id, position, position, TouchPhase::Began, 0.0f, now, s.nextOrder++, true, false});
      if (!s.primary) s.primary = id;
      return true;
    case InputEventKind::TouchMove:
      // Several moves in a frame merge into the last position; a move of an unknown finger is
      // dropped.
      if (f) f->position = position;
      return true;
    case InputEventKind::TouchUp:
    case InputEventKind::TouchCancel:
      // A finger that moved in this frame shows the move before it lifts,
      // or a swipe made within one frame would never read Moved.
      if (f && !(f->position == f->previous)) {
        d.fingers.insert(id);
        return false;
      }
      if (f) {
        // A lift may bring a new position too, which then shows as the ended touch's delta.
        f->position = position;
        f->phase = kind == InputEventKind::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
        f->endedThisFrame = true;
      }
      return true;
    default:
      return true;
  }
}

// Down and up of one key are never both set in a frame. When a press and its release arrive
// together, the release waits, so GetKey is true for at least one frame; a press that follows a
// release waits likewise.
bool ApplyKey(bool down, KeyCode key, Deferral& d) {
  if (!ValidKey(key)) return true;
  const int k = static_cast<int>(key);
  if (d.keys.count(k)) return false;
  InputState& s = S();
  if (down) {
    if (s.keys[k]) return true;  // auto-repeat
    if (s.keysUp[k]) {
      d.keys.insert(k);
      return false;
    }
    s.keys[k] = true;
    s.keysDown[k] = true;
  } else {
    if (!s.keys[k]) return true;
    if (s.keysDown[k]) {
      d.keys.insert(k);
      return false;
    }
    s.keys[k] = false;
    s.keysUp[k] = true;
  }
  return true;
}

bool ApplyButton(bool down, int button, Deferral& d) {
  // Buttons 1 and 2 follow the same rules as keys. Button 0 is a finger, so Apply sends it to
  // ApplyPointer instead.
  if (button <= 0 || button >= kMouseButtons) return true;
  if (d.buttons.count(button)) return false;
  InputState& s = S();
  const size_t b = static_cast<size_t>(button);
  if (down) {
    if (s.buttons[b]) return true;
    if (s.buttonsUp[b]) {
      d.buttons.insert(button);
      return false;
    }
    s.buttons[b] = true;
    s.buttonsDown[b] = true;
  } else {
    if (!s.buttons[b]) return true;
    if (s.buttonsDown[b]) {
      d.buttons.insert(button);
      return false;
    }
    s.buttons[b] = false;
    s.buttonsUp[b] = true;
  }
  return true;
}

bool Apply(const InputEvent& e, double now, Deferral& d) {
  switch (e.kind) {
    case InputEventKind::TouchDown:
    case InputEventKind::TouchMove:
    case InputEventKind::TouchUp:
    case InputEventKind::TouchCancel:
      return ApplyPointer(e.kind, e.finger, e.position, now, d);
    case InputEventKind::KeyDown:
    case InputEventKind::KeyUp:
      return ApplyKey(e.kind == InputEventKind::KeyDown, e.key, d);
    case InputEventKind::PadDown:
    case InputEventKind::PadUp:
      return true;  // became keys as the frame began
    case InputEventKind::MouseMove: {
      // A move after a waiting press or release waits too, or the pointer would jump ahead of it.
      if (d.fingers.count(Input::kMouseFingerId)) return false;
      Finger* f = FindFinger(Input::kMouseFingerId);
      if (f && !f->endedThisFrame) {
        if (!ApplyPointer(InputEventKind::TouchMove, Input::kMouseFingerId, e.position, now, d)) return false;
      }
      S().mouse = e.position;
      return true;
    }
    case InputEventKind::MouseDown:
    case InputEventKind::MouseUp: {
      const bool down = e.kind == InputEventKind::MouseDown;
      if (e.button != 0) return ApplyButton(down, e.button, d);
      if (!ApplyPointer(down ? InputEventKind::TouchDown : InputEventKind::TouchUp, Input::kMouseFingerId, e.position,
                        now, d))
        return false;
      S().mouse = e.position;
      return true;
    }
  }
  return true;
}

// The touches a finger would make for `key` (none for other keys).
void AddKeyboardGesture(KeyCode key, std::vector<InputEvent>& out) {
  const Vector2 area = S().gestureArea;
  // For an area of 1280 by 720 the start is (640, 324) and a swipe is 144 long, so UpArrow ends at
  // (640, 468). In areas under 300 high the swipe stays 60.
  const Vector2 start{area.x * 0.5f, area.y * 0.45f};
  const float swipe = std::max(area.y * 0.2f, 60.0f);
  const int id = Input::kKeyboardFingerId;
  Vector2 end = start;
  switch (key) {
    case KeyCode::Space:
    case KeyCode::Return:
      out.push_back(InputEvent::TouchDown(id, start));
      out.push_back(InputEvent::TouchUp(id, start));
      return;
    case KeyCode::UpArrow:
      end = start + Vector2{0, swipe};
      break;
    case KeyCode::RightArrow:
      end = start + Vector2{swipe, 0};
      break;
    default:
      return;
  }
  out.push_back(InputEvent::TouchDown(id, start));
  out.push_back(InputEvent::TouchMove(id, end));
  out.push_back(InputEvent::TouchUp(id, end));
}

const Finger* Primary() {
  InputState& s = S();
  return s.primary ? FindFinger(*s.primary) : nullptr;
}

}  // namespace

void Input::BeginFrame(double unscaledTime) {
  InputState& s = S();
  const double now = unscaledTime;
  s.frameTime = now;

  // Touches that ended last frame are gone now.
  s.fingers.erase(std::remove_if(s.fingers.begin(), s.fingers.end(), [](const Finger& f) { return f.endedThisFrame; }),
                  s.fingers.end());
  if (s.primary && !FindFinger(*s.primary)) s.primary.reset();
  for (auto& f : s.fingers) {
    // These resets come before events are applied, because ApplyPointer compares against previous
    // and holds back events of a finger marked as begun this frame.
    f.previous = f.position;
    f.beganThisFrame = false;
  }
  s.keysDown.reset();
  s.keysUp.reset();
  s.buttonsDown.fill(false);
  s.buttonsUp.fill(false);

  // Held-back events come first, so each target sees its events in the order they arrived. Those
  // before firstNew have already been translated, recorded and given gestures, so the loops below
  // start after them.
  std::vector<InputEvent> events = std::move(s.carried);
  s.carried.clear();
  const size_t firstNew = events.size();
  for (auto& source : s.sources) source->Poll(now, events);
  events.insert(events.end(), s.injected.begin(), s.injected.end());
  s.injected.clear();
  // A gamepad button is its key from here on; what came last names the
  // device the player uses now (for hints).
  for (size_t i = firstNew; i < events.size(); ++i) {
    InputEvent& e = events[i];
    if (e.isPad()) {
      const KeyCode key = KeyForGamepadButton(static_cast<GamepadButton>(e.button));
      e = e.kind == InputEventKind::PadDown ? InputEvent::KeyDown(key, e.time) : InputEvent::KeyUp(key, e.time);
      s.lastDevice = InputDevice::Gamepad;
    } else if (e.kind == InputEventKind::KeyDown) {
      s.lastDevice = InputDevice::Keyboard;
    } else if (e.kind == InputEventKind::MouseDown) {
      s.lastDevice = InputDevice::Mouse;
    } else if (e.kind == InputEventKind::TouchDown) {
      s.lastDevice = InputDevice::Touch;
    }
  }
  // Runs after the translation and before the gestures, so pad presses are recorded as keys and
  // the touches made from keys are left out.
  if (s.recorder)
    for (size_t i = firstNew; i < events.size(); ++i) s.recorder->Record(events[i], now);
  // Gestures follow their keys; carried events had theirs when they arrived.
  if (s.keyboardGestures) {
    std::vector<InputEvent> withGestures(events.begin(), events.begin() + static_cast<long>(firstNew));
    for (size_t i = firstNew; i < events.size(); ++i) {
      withGestures.push_back(events[i]);
      // Nothing has been applied yet, so keys still shows the end of the last frame and an
      // auto-repeated KeyDown makes no second gesture.
      if (events[i].kind == InputEventKind::KeyDown && !s.keys[static_cast<size_t>(events[i].key)])
        AddKeyboardGesture(events[i].key, withGestures);
    }
    events = std::move(withGestures);
  }

  Deferral deferral;
  for (const InputEvent& e : events)
    if (!Apply(e, now, deferral)) s.carried.push_back(e);

  for (auto& f : s.fingers) {
    if (f.beganThisFrame) continue;
    const bool moved = !(f.position == f.previous);
    if (!f.endedThisFrame) f.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
    // A finger that changed at 1.00 s, rested and moved at 1.05 s gets 0.05. While it rests the
    // old value stays.
    if (moved || f.endedThisFrame) {
      f.deltaTime = static_cast<float>(now - f.lastChange);
      f.lastChange = now;
    }
  }

  // Holds pointers into fingers, which neither grows nor shrinks in the rest of the function. The
  // primary finger sorts first, so while there is one GetTouch(0) agrees with the mouse; the
  // others follow in order of arrival.
  std::vector<const Finger*> order;
  for (const auto& f : s.fingers) order.push_back(&f);
  std::stable_sort(order.begin(), order.end(), [&](const Finger* a, const Finger* b) {
    const bool pa = s.primary && a->id == *s.primary;
    const bool pb = s.primary && b->id == *s.primary;
    if (pa != pb) return pa;
    return a->order < b->order;
  });
  s.touches.clear();
  for (const Finger* f : order)
    s.touches.push_back(Touch{f->id, f->position, f->position - f->previous, f->deltaTime, f->phase});
  // The primary finger moves the mouse position as well, overriding a hover from this frame.
  if (const Finger* p = Primary()) s.mouse = p->position;
}

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
  const auto& touches = S().touches;
  if (index < 0 || index >= static_cast<int>(touches.size())) {
    Log::Error(fmt::format("Input.GetTouch: index {} is out of range ({} touches this frame)", index, touches.size()));
    return Touch{};
  }
  return touches[static_cast<size_t>(index)];
}

// The next BeginFrame refills this list, so a kept reference shows new content then.
const std::vector<Touch>& Input::touches() { return S().touches; }

bool Input::GetKeyDown(KeyCode key) { return ValidKey(key) && S().keysDown[static_cast<size_t>(key)]; }
bool Input::GetKey(KeyCode key) { return ValidKey(key) && S().keys[static_cast<size_t>(key)]; }
bool Input::GetKeyUp(KeyCode key) { return ValidKey(key) && S().keysUp[static_cast<size_t>(key)]; }
bool Input::anyKey() { return S().keys.any(); }
bool Input::anyKeyDown() { return S().keysDown.any(); }

bool Input::anyPress() {
  const InputState& s = S();
  if (s.keysDown.any()) return true;
  if (std::any_of(s.buttonsDown.begin(), s.buttonsDown.end(), [](bool down) { return down; })) return true;
  return std::any_of(s.touches.begin(), s.touches.end(), [](const Touch& t) { return t.phase == TouchPhase::Began; });
}

bool Input::GetMouseButtonDown(int button) {
  if (button == 0) {
    const Finger* p = Primary();
    return p && p->beganThisFrame;
  }
  return button > 0 && button < kMouseButtons && S().buttonsDown[static_cast<size_t>(button)];
}

bool Input::GetMouseButton(int button) {
  if (button == 0) {
    const Finger* p = Primary();
    // In the frame it lifts, the button already reads as up, just as GetKey does for a key.
    return p && !p->endedThisFrame;
  }
  return button > 0 && button < kMouseButtons && S().buttons[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonUp(int button) {
  if (button == 0) {
    const Finger* p = Primary();
    return p && p->endedThisFrame;
  }
  return button > 0 && button < kMouseButtons && S().buttonsUp[static_cast<size_t>(button)];
}

Vector3 Input::mousePosition() { return Vector3(S().mouse); }

// Takes ownership; the returned pointer is the handle for RemoveSource and is good until that call
// or Reset.
InputSource* Input::AddSource(std::unique_ptr<InputSource> source) {
  if (!source) return nullptr;
  InputSource* raw = source.get();
  S().sources.push_back(std::move(source));
  return raw;
}

// Destroys the source, so it must not be called from a source's Poll, while BeginFrame walks the
// list. An unknown pointer changes nothing.
void Input::RemoveSource(const InputSource* source) {
  auto& sources = S().sources;
  sources.erase(std::remove_if(sources.begin(), sources.end(),
                               [&](const std::unique_ptr<InputSource>& s) { return s.get() == source; }),
                sources.end());
}

// Takes effect at the next BeginFrame, after the events of the sources.
void Input::Inject(const InputEvent& event) { S().injected.push_back(event); }

void Input::SetKeyboardGestures(bool on) { S().keyboardGestures = on; }
bool Input::keyboardGestures() { return S().keyboardGestures; }
void Input::SetGestureArea(Vector2 pixels) { S().gestureArea = pixels; }
InputDevice Input::lastDevice() { return S().lastDevice; }

void Input::StartRecording(std::unique_ptr<InputRecorder> recorder) {
  StopRecording();
  S().recorder = std::move(recorder);
}

InputRecorder* Input::recorder() { return S().recorder.get(); }

bool Input::StopRecording() {
  // Moved out first, so the recorder is gone when this returns, whether or not Save succeeded. A
  // result of false can also mean that none was running.
  auto recorder = std::move(S().recorder);
  if (!recorder) return false;
  return recorder->Save();
}

void Input::Reset() {
  // A running recording is saved before sources and pending events are dropped. The gesture area
  // keeps its value through a reset.
  StopRecording();
  InputState& s = S();
  s.fingers.clear();
  s.primary.reset();
  s.nextOrder = 0;
  s.keys.reset();
  s.keysDown.reset();
  s.keysUp.reset();
  s.buttons.fill(false);
  s.buttonsDown.fill(false);
  s.buttonsUp.fill(false);
  s.mouse = Vector2{};
  s.carried.clear();
  s.injected.clear();
  s.sources.clear();
  s.keyboardGestures = false;
  s.lastDevice = InputDevice::Touch;
  s.touches.clear();
  s.frameTime = 0.0;
}

}  // namespace engine
