#include "engine/steps/StepRunner.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/WindowDrops.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"

namespace engine {

namespace {
// A swipe travels well past the distance that tells a swipe from a tap.
constexpr float kSwipeLength = 160.0f;
// How many names a failure lists before it says "…".
constexpr size_t kListLimit = 12;

std::string PathOf(const GameObject* go) {
  std::string path = go->name;
  for (const Transform* t = go->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name + "/" + path;
  return path;
}

bool Live(const GameObject* go) { return go && !go->destroyPending() && go->activeInHierarchy(); }

std::vector<GameObject*> ActiveNamed(std::string_view name) {
  std::vector<GameObject*> out;
  for (GameObject* go : World::Get().AllGameObjects())
    if (go->name == name && Live(go)) out.push_back(go);
  return out;
}

// A path (it has a '/') or a bare name that must match exactly one active
// object. On failure `problem` says what was found instead.
GameObject* Resolve(const std::string& target, std::string& problem) {
  if (target.find('/') != std::string::npos) {
    GameObject* go = GameObject::Find(target);
    if (!go) problem = "no active object at that path";
    return go;
  }
  std::vector<GameObject*> found = ActiveNamed(target);
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    problem = "no active object has that name";
  } else {
    std::vector<std::string> paths;
    for (GameObject* go : found) paths.push_back(PathOf(go));
    std::sort(paths.begin(), paths.end());
    problem = fmt::format("{} active objects have that name ({}); give a path", found.size(), fmt::join(paths, ", "));
  }
  return nullptr;
}

std::string Listed(std::vector<std::string> items) {
  if (items.empty()) return "none";
  std::string out;
  for (size_t i = 0; i < items.size() && i < kListLimit; ++i) out += (i ? ", " : "") + items[i];
  if (items.size() > kListLimit) out += fmt::format(", … ({} in all)", items.size());
  return out;
}

std::vector<std::string> VisibleLabels() {
  std::vector<std::string> out;
  for (GameObject* go : World::Get().AllGameObjects()) {
    if (!Live(go)) continue;
    for (Text* text : go->GetComponents<Text>())
      if (text->isActiveAndEnabled() && text->color.a > 0.0f && !text->text.empty()) out.push_back(text->text);
  }
  return out;
}

// The object a finger at the target's centre would reach first: none when
// the target is no screen-space control or its centre is off screen.
GameObject* CoveringObject(GameObject* target) {
  auto* rect = target->GetComponent<RectTransform>();
  Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
  if (!canvas || canvas->renderMode == Canvas::RenderMode::WorldSpace) return nullptr;
  const Rect r = rect->canvasRect();
  const Vector2 screen = canvas->CanvasToScreenPoint(Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f});
  if (screen.x < 0 || screen.y < 0 || screen.x >= Screen::width || screen.y >= Screen::height) return nullptr;
  RaycastResult hit = UI::Raycast(screen);
  if (!hit.gameObject) return nullptr;
  // The hit is the target itself, a label or picture inside it, or a
  // container the target sits in: a finger there presses the target.
  for (const Transform* t = hit.gameObject->transform(); t; t = t->parent())
    if (t->gameObject() == target) return nullptr;
  for (const Transform* t = target->transform(); t; t = t->parent())
    if (t->gameObject() == hit.gameObject) return nullptr;
  return hit.handler ? hit.handler : hit.gameObject;
}

// What a finger could press now: live controls that take clicks and that
// nothing drawn lies on top of.
std::vector<std::string> ClickablePaths() {
  std::vector<std::string> out;
  for (GameObject* go : World::Get().AllGameObjects()) {
    if (!Live(go)) continue;
    auto* selectable = go->GetComponent<Selectable>();
    if (!(selectable ? selectable->IsInteractable() : go->GetComponent<EventTrigger>() != nullptr)) continue;
    if (!CoveringObject(go)) out.push_back(PathOf(go));
  }
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

StepRunner::StepRunner(std::vector<Step> steps, ScreenshotFn screenshot, std::unique_ptr<LogCapture> log)
    : steps_(std::move(steps)), screenshot_(std::move(screenshot)), log_(std::move(log)) {
  if (!log_) log_ = std::make_unique<LogCapture>();
  if (steps_.empty()) finished_ = true;
  // What the player sees is what the frame draws: the watch runs with the
  // drawing, after every Start and Update of that frame, not between frames
  // (a scene activated at a frame's end is only drawn after its Starts).
  watchSystem_ = World::Get().AddSystem(FramePhase::Render, [this] { WatchDrawnFrame(); });
}

StepRunner::~StepRunner() { World::Get().RemoveSystem(watchSystem_); }

void StepRunner::WatchDrawnFrame() {
  if (finished_ || forbidden_.empty()) return;
  const std::vector<std::string> labels = VisibleLabels();
  for (const Step& step : forbidden_)
    for (const std::string& label : labels)
      if (label.find(step.argument) != std::string::npos) {
        Fail(step, fmt::format("frame {} shows \"{}\" (scene {})", Time::frameCount, label,
                               SceneManager::GetActiveScene().name));
        return;
      }
}

int StepRunner::currentLine() const {
  if (next_ < steps_.size()) return steps_[next_].line;
  return steps_.empty() ? -1 : steps_.back().line;
}

void StepRunner::Fail(const Step& step, const std::string& seen) {
  failure_ = fmt::format("line {}: {}: {}", step.line, step.source, seen);
  finished_ = true;
  Log::Error("steps: " + failure_);
}

void StepRunner::Abandon(const std::string& why) {
  if (finished_) return;
  if (next_ < steps_.size()) {
    Fail(steps_[next_], why);
  } else {
    finished_ = true;
  }
}

void StepRunner::BeforeFrame() {
  if (finished_ || !pendingShot_.empty()) return;
  while (next_ < steps_.size()) {
    const Step& step = steps_[next_];
    if (!started_) {
      started_ = true;
      startedAt_ = Time::realtimeSinceStartup;
      swipeFrame_ = 0;
      Log::Info(fmt::format("steps: line {}: {}", step.line, step.source));
    }
    const bool done = RunStep(step);
    if (finished_) return;
    if (!done) return;  // the step goes on next frame
    started_ = false;
    ++next_;
    // A step that did something lets a frame pass before the next one, as a
    // player's next action comes at the earliest a frame later; a finished
    // wait hands straight over to the step after it.
    if (step.kind != StepKind::Wait && step.kind != StepKind::WaitFor && step.kind != StepKind::WaitForScene) return;
  }
  finished_ = true;
}

void StepRunner::AfterFrame() {
  if (pendingShot_.empty()) return;
  const std::string file = std::exchange(pendingShot_, {});
  if (!screenshot_(file)) {
    failure_ = fmt::format("line {}: screenshot {}: the picture could not be written", pendingShotLine_, file);
    finished_ = true;
    Log::Error("steps: " + failure_);
  }
}

bool StepRunner::RunStep(const Step& step) {
  const double elapsed = Time::realtimeSinceStartup - startedAt_;
  switch (step.kind) {
    case StepKind::Wait:
      return elapsed >= step.seconds;
    case StepKind::WaitFor: {
      std::string problem;
      if (Resolve(step.argument, problem)) return true;
      if (elapsed < step.seconds) return false;
      Fail(step, fmt::format("not active after {:g} s ({}); scene {}", step.seconds, problem,
                             SceneManager::GetActiveScene().name));
      return false;
    }
    case StepKind::WaitForScene: {
      const std::string now = SceneManager::GetActiveScene().name;
      if (now == step.argument) return true;
      if (elapsed < step.seconds) return false;
      Fail(step, fmt::format("the scene after {:g} s is {}", step.seconds, now.empty() ? "none" : now));
      return false;
    }
    case StepKind::Click: {
      std::string problem;
      GameObject* target = Resolve(step.argument, problem);
      if (!target) {
        Fail(step, fmt::format("{}; clickable now: {}", problem, Listed(ClickablePaths())));
        return false;
      }
      if (GameObject* cover = CoveringObject(target)) {
        Fail(step, "a finger there would press " + PathOf(cover) + ", which lies on top");
        return false;
      }
      if (!UI::Click(target)) {
        Fail(step,
             "nothing took the click (a control that is not interactable, or none at or above " + PathOf(target) + ")");
        return false;
      }
      return true;
    }
    case StepKind::Type:
      WindowDrops::PushText(step.argument);
      return true;
    case StepKind::Drop:
      WindowDrops::PushDrop(step.argument);
      return true;
    case StepKind::Key: {
      const KeyCode key = KeyCodeFromName(step.argument).value_or(KeyCode::None);
      Input::Inject(InputEvent::KeyDown(key));
      Input::Inject(InputEvent::KeyUp(key));
      return true;
    }
    case StepKind::Button: {
      // As the controller delivers it: Input makes it the button's key.
      const GamepadButton button = GamepadButtonFromName(step.argument).value_or(GamepadButton::A);
      Input::Inject(InputEvent::PadDown(button));
      Input::Inject(InputEvent::PadUp(button));
      return true;
    }
    case StepKind::Swipe: {
      // One event a frame, as a finger makes them: down, move, up.
      const Vector2 from{Screen::width * 0.5f, Screen::height * 0.5f};
      const Vector2 to = from + (step.argument == "up" ? Vector2{0.0f, kSwipeLength} : Vector2{kSwipeLength, 0.0f});
      if (swipeFrame_ == 0) Input::Inject(InputEvent::TouchDown(0, from));
      if (swipeFrame_ == 1) Input::Inject(InputEvent::TouchMove(0, to));
      if (swipeFrame_ == 2) Input::Inject(InputEvent::TouchUp(0, to));
      return ++swipeFrame_ >= 3;
    }
    case StepKind::ExpectScene: {
      const std::string now = SceneManager::GetActiveScene().name;
      if (now != step.argument) Fail(step, "the scene is " + (now.empty() ? std::string("none") : now));
      return true;
    }
    case StepKind::ExpectText: {
      std::vector<std::string> labels = VisibleLabels();
      for (const std::string& label : labels)
        if (label.find(step.argument) != std::string::npos) return true;
      for (std::string& label : labels) label = "\"" + label + "\"";
      Fail(step, "no visible label shows it; visible: " + Listed(std::move(labels)));
      return true;
    }
    case StepKind::ExpectLog:
      // The runner's own step lines would always match; only the game's count.
      for (const std::string& line : log_->Lines())
        if (line.rfind("steps: ", 0) != 0 && line.find(step.argument) != std::string::npos) return true;
      Fail(step, fmt::format("no line logged since the run began contains it ({} lines)", log_->Lines().size()));
      return true;
    case StepKind::ForbidText:
      forbidden_.push_back(step);
      return true;
    case StepKind::Open: {
      // A screen no button leads to yet, or a panel on its own for a bug report.
      const std::shared_ptr<Prefab> prefab = Prefab::Load(step.argument);
      if (!prefab || !Instantiate(prefab, Canvas::FindSceneCanvasRoot())) Fail(step, "no such template");
      return true;
    }
    case StepKind::Screenshot:
      if (!screenshot_) {
        Log::Info(fmt::format("steps: line {}: no window, screenshot skipped", step.line));
        return true;
      }
      pendingShot_ = step.argument;
      pendingShotLine_ = step.line;
      return true;
    case StepKind::Quit:
      quit_ = true;
      finished_ = true;
      return true;
  }
  return true;
}

}  // namespace engine
