#include "engine/ui/KeyboardFocus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UI.h"

namespace engine {

namespace {

// `restScale` is the focused control's scale before it was enlarged, and has meaning only while
// something is focused.
struct FocusState {
  bool enabled = true;
  ObjectRef<Selectable> focused;
  Vector3 restScale = Vector3::one();
};

FocusState& S() {
  static FocusState s;
  return s;
}

Vector2 ScreenCentre(const Selectable& b) {
  auto* rect = b.gameObject()->GetComponent<RectTransform>();
  Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
  // Negative coordinates mark a control without a place on screen; Candidates drops these.
  if (!rect || !canvas) return {-1.0f, -1.0f};
  return canvas->CanvasToScreenPoint(rect->canvasRect().center());
}

// Controls the pointer could press right now.
std::vector<Selectable*> Candidates() {
  // Holds plain pointers, good only until something can destroy a control. After a click the list
  // has to be made again.
  std::vector<Selectable*> out;
  for (GameObject* go : World::Get().AllGameObjects()) {
    if (!go->activeInHierarchy()) continue;
    auto* b = go->GetComponent<Selectable>();
    if (!b || !b->IsInteractable()) continue;
    auto* rect = go->GetComponent<RectTransform>();
    Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
    if (!canvas || !canvas->keyboardNavigation) continue;
    const Vector2 c = ScreenCentre(*b);
    if (c.x < 0 || c.y < 0 || c.x > Screen::width || c.y > Screen::height) continue;
    // Only the centre is tested, so a control covered at its edges still counts.
    const RaycastResult hit = UI::Raycast(c);
    if (hit.selectable != b) continue;  // something lies over it (a panel, another control)
    out.push_back(b);
  }
  // Reading order: rows from the top, then left to right.
  std::sort(out.begin(), out.end(), [](Selectable* a, Selectable* b) {
    const Vector2 pa = ScreenCentre(*a), pb = ScreenCentre(*b);
    if (std::fabs(pa.y - pb.y) > 8.0f) return pa.y > pb.y;
    return pa.x < pb.x;
  });
  return out;
}

void SetFocus(Selectable* b) {
  FocusState& s = S();
  // Focusing the same control again must stop here: its enlarged scale would otherwise be stored
  // as the rest scale and it would grow with each call.
  if (s.focused.get() == b) return;
  // The old control gets its scale back before `restScale` is overwritten with the new one's. A
  // control destroyed meanwhile is skipped.
  if (s.focused) s.focused->transform()->localScale = s.restScale;
  s.focused = ObjectRef<Selectable>(b);
  if (b) {
    s.restScale = b->transform()->localScale;
    b->transform()->localScale = s.restScale * KeyboardFocus::kFocusScale;
  }
}

}  // namespace

void KeyboardFocus::Install() {
  static bool installed = false;
  // A second registration would run Update twice a frame and handle each key press twice.
  if (installed) return;
  installed = true;
  World::Get().AddSystem(FramePhase::Input, [] { Update(); });
}

void KeyboardFocus::SetEnabled(bool on) {
  S().enabled = on;
  // Dropping the focus also restores the control's scale. Escape keeps working while disabled, as
  // Update reads it before looking at `enabled`.
  if (!on) SetFocus(nullptr);
}

bool KeyboardFocus::enabled() { return S().enabled; }

Selectable* KeyboardFocus::focusedControl() { return S().focused.get(); }

// Null also when the focused control is not a Button; focusedControl returns it whatever its type.
Button* KeyboardFocus::focused() { return dynamic_cast<Button*>(S().focused.get()); }

// Takes the button without checking that it is reachable. While keyboard focus is enabled, a later
// Update drops it if it is not among the candidates.
void KeyboardFocus::Focus(Button* button) { SetFocus(button); }

void KeyboardFocus::Update() {
  FocusState& s = S();
  if (Input::GetKeyDown(KeyCode::Escape)) {
    for (Selectable* c : Candidates())
      if (auto* b = dynamic_cast<Button*>(c); b && b->cancel) {
        SetFocus(nullptr);
        b->Click();
        return;
      }
  }
  if (!s.enabled) return;
  // A focused control that went away (its panel closed) loses the focus.
  if (s.focused && !s.focused->IsInteractable()) SetFocus(nullptr);
  // A focused slider keeps the arrows of its own axis for its value.
  if (auto* slider = dynamic_cast<Slider*>(s.focused.get())) {
    const KeyCode up = slider->horizontal() ? KeyCode::RightArrow : KeyCode::UpArrow;
    const KeyCode down = slider->horizontal() ? KeyCode::LeftArrow : KeyCode::DownArrow;
    const int steps = (Input::GetKeyDown(up) ? 1 : 0) - (Input::GetKeyDown(down) ? 1 : 0);
    if (Input::GetKeyDown(up) || Input::GetKeyDown(down)) {
      const auto c = Candidates();
      if (std::find(c.begin(), c.end(), slider) != c.end()) {
        slider->Step(slider->forward() ? steps : -steps);
        return;
      }
      SetFocus(nullptr);  // covered by a panel since: the keys are the panel's
    }
  }
  const bool right = Input::GetKeyDown(KeyCode::RightArrow), left = Input::GetKeyDown(KeyCode::LeftArrow);
  bool next = Input::GetKeyDown(KeyCode::Tab) || Input::GetKeyDown(KeyCode::DownArrow) || right;
  bool back = Input::GetKeyDown(KeyCode::UpArrow) || left;
  const bool press = Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::Space);
  const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
  if (!next && !back && !press) {
    if (s.focused) {
      const auto c = Candidates();
      if (std::find(c.begin(), c.end(), s.focused.get()) == c.end()) SetFocus(nullptr);
    }
    return;
  }
  const std::vector<Selectable*> candidates = Candidates();
  if ((left || right) && std::any_of(candidates.begin(), candidates.end(), [](Selectable* b) {
        auto* rect = b->gameObject()->GetComponent<RectTransform>();
        return rect && rect->rootCanvas() && rect->rootCanvas()->leftRightAdjust;
      })) {
    next = Input::GetKeyDown(KeyCode::Tab) || Input::GetKeyDown(KeyCode::DownArrow);
    back = Input::GetKeyDown(KeyCode::UpArrow);
    if (!next && !back && !press) return;
  }
  if (candidates.empty()) {
    SetFocus(nullptr);
    return;
  }
  auto at = std::find(candidates.begin(), candidates.end(), s.focused.get());
  if (press) {
    // With nothing focused yet the first press goes to the page's first
    // control in reading order (its default): a press never only shows the
    // focus, so a player is one key away from the next song.
    Selectable* target = at != candidates.end() ? *at : candidates.front();
    if (auto* toggle = dynamic_cast<Toggle*>(target)) {
      toggle->Click();  // the focus stays: the player may flip it back
    } else if (auto* button = dynamic_cast<Button*>(target)) {
      // The press may close the panel: the scale goes back first, and the
      // focus returns only to a button still there to press again (a step
      // button pressed several times).
      const bool wasFocused = at != candidates.end();
      SetFocus(nullptr);
      ObjectRef<Button> pressed(button);
      button->Click();
      if (wasFocused && pressed) {
        const auto after = Candidates();
        if (std::find(after.begin(), after.end(), pressed.get()) != after.end()) SetFocus(pressed.get());
      }
    } else {
      SetFocus(target);  // a slider: pressing it is taking the focus, for its arrows
    }
    return;
  }
  const int n = static_cast<int>(candidates.size());
  int i = at == candidates.end() ? -1 : static_cast<int>(at - candidates.begin());
  if (next && !shift)
    i = i < 0 ? 0 : (i + 1) % n;
  else
    i = i < 0 ? n - 1 : (i + n - 1) % n;
  SetFocus(candidates[static_cast<size_t>(i)]);
}

}  // namespace engine
