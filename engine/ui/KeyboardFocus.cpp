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

struct FocusState {
  bool enabled = true;
  ObjectRef<Button> focused;
  Vector3 restScale = Vector3::one();
};

FocusState& S() {
  static FocusState s;
  return s;
}

Vector2 ScreenCentre(const Button& b) {
  auto* rect = b.gameObject()->GetComponent<RectTransform>();
  Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
  if (!rect || !canvas) return {-1.0f, -1.0f};
  return canvas->CanvasToScreenPoint(rect->canvasRect().center());
}

// Buttons the pointer could press right now.
std::vector<Button*> Candidates() {
  std::vector<Button*> out;
  for (GameObject* go : World::Get().AllGameObjects()) {
    if (!go->activeInHierarchy()) continue;
    auto* b = go->GetComponent<Button>();
    if (!b || !b->IsInteractable()) continue;
    auto* rect = go->GetComponent<RectTransform>();
    Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
    if (!canvas || !canvas->keyboardNavigation) continue;
    const Vector2 c = ScreenCentre(*b);
    if (c.x < 0 || c.y < 0 || c.x > Screen::width || c.y > Screen::height) continue;
    const RaycastResult hit = UI::Raycast(c);
    if (hit.selectable != b) continue;  // something lies over it (a panel, another control)
    out.push_back(b);
  }
  // Reading order: rows from the top, then left to right.
  std::sort(out.begin(), out.end(), [](Button* a, Button* b) {
    const Vector2 pa = ScreenCentre(*a), pb = ScreenCentre(*b);
    if (std::fabs(pa.y - pb.y) > 8.0f) return pa.y > pb.y;
    return pa.x < pb.x;
  });
  return out;
}

void SetFocus(Button* b) {
  FocusState& s = S();
  if (s.focused.get() == b) return;
  if (s.focused) s.focused->transform()->localScale = s.restScale;
  s.focused = ObjectRef<Button>(b);
  if (b) {
    s.restScale = b->transform()->localScale;
    b->transform()->localScale = s.restScale * KeyboardFocus::kFocusScale;
  }
}

}  // namespace

void KeyboardFocus::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  World::Get().AddSystem(FramePhase::Input, [] { Update(); });
}

void KeyboardFocus::SetEnabled(bool on) {
  S().enabled = on;
  if (!on) SetFocus(nullptr);
}

bool KeyboardFocus::enabled() { return S().enabled; }

Button* KeyboardFocus::focused() { return S().focused.get(); }

void KeyboardFocus::Focus(Button* button) { SetFocus(button); }

void KeyboardFocus::Update() {
  FocusState& s = S();
  if (Input::GetKeyDown(KeyCode::Escape)) {
    for (Button* b : Candidates())
      if (b->cancel) {
        SetFocus(nullptr);
        b->Click();
        return;
      }
  }
  if (!s.enabled) return;
  const bool right = Input::GetKeyDown(KeyCode::RightArrow), left = Input::GetKeyDown(KeyCode::LeftArrow);
  bool next = Input::GetKeyDown(KeyCode::Tab) || Input::GetKeyDown(KeyCode::DownArrow) || right;
  bool back = Input::GetKeyDown(KeyCode::UpArrow) || left;
  const bool press = Input::GetKeyDown(KeyCode::Return);
  const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
  // A focused button that went away (its panel closed) loses the focus.
  if (s.focused && !s.focused->IsInteractable()) SetFocus(nullptr);
  if (!next && !back && !press) {
    if (s.focused) {
      const auto c = Candidates();
      if (std::find(c.begin(), c.end(), s.focused.get()) == c.end()) SetFocus(nullptr);
    }
    return;
  }
  const std::vector<Button*> candidates = Candidates();
  if ((left || right) && std::any_of(candidates.begin(), candidates.end(), [](Button* b) {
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
    Button* target = at != candidates.end() ? *at : (candidates.size() == 1 ? candidates.front() : nullptr);
    if (target) {
      SetFocus(nullptr);  // the press may close the panel; the scale goes back first
      target->Click();
    } else {
      SetFocus(candidates.front());  // several and none chosen: show where the focus starts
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
