#include "gameplay/PromptPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/DancerOnScreen.h"
#include "gameplay/GameManager.h"
#include "gameplay/NodeActionTrigger.h"
#include "state/Global.h"

namespace {
// Where the next figure's first piece begins (as the framing probe finds it).
constexpr float kFigureLead = 0.1f;

engine::Rect Grow(const engine::Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// The next figure's place on the screen along x, or nullopt when none is
// ahead or it lies behind the lens.
std::optional<float> NextFigureX(const engine::Camera& camera) {
  GameManager* game = GameManager::instance;
  if (!game || !game->audioSource) return std::nullopt;
  const float now = game->audioSource->time();
  for (const NodeAction& action : game->nodeActionTimes) {
    if (action.nodeActionTime <= now) continue;
    const engine::Vector3 s =
        camera.WorldToScreenPoint({(action.nodeActionTime + kFigureLead) * Global::g_XMoveVelocity + 0.5f, 0.5f, 0.0f});
    if (s.z <= 0.0f) return std::nullopt;
    return s.x;
  }
  return std::nullopt;
}
}  // namespace

void PromptPlacement::LateUpdate() {
  if (!prompt || !prompt->activeInHierarchy()) {
    placed_ = false;
    return;
  }
  auto* rect = prompt->GetComponent<engine::RectTransform>();
  engine::Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
  engine::Camera* camera = engine::Camera::main();
  engine::GameObject* model = CurrentDancerModel();
  if (!rect || !canvas || !camera || !model) return;
  const auto dancer = MeasureDancer(*camera, *model);
  if (!dancer) return;

  const float scale = canvas->scaleFactor();
  const engine::Vector2 screen = canvas->size() * scale;
  const engine::Rect body = Grow(dancer->bounds, gap * scale);
  const engine::Rect now = [&] {
    const engine::Rect r = rect->canvasRect();
    return engine::Rect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  }();
  // The approach ring may reach past the prompt's own rectangle.
  const auto area = PromptArea();
  const engine::Vector2 size =
      area ? engine::Vector2{std::max(area->width, now.width), std::max(area->height, now.height)} : now.size();
  const std::vector<engine::Rect> hud = HudAreas(false);

  const engine::Vector2 mid = body.center();
  const bool figureLeft = [&] {
    const auto x = NextFigureX(*camera);
    return x && *x < dancer->bounds.center().x;
  }();
  const float toward = figureLeft ? -1.0f : 1.0f;
  const std::array<engine::Vector2, 4> centres{
      engine::Vector2{mid.x + toward * (body.width + size.x) * 0.5f, mid.y},
      engine::Vector2{mid.x, body.y + body.height + size.y * 0.5f},
      engine::Vector2{mid.x - toward * (body.width + size.x) * 0.5f, mid.y},
      engine::Vector2{mid.x, body.y - size.y * 0.5f},
  };
  // Inside the picture, with a little room for the prompt's own pulse.
  const float margin = gap * scale;
  auto inside = [&](engine::Vector2 c) {
    return engine::Vector2{
        std::clamp(c.x, size.x * 0.5f + margin, std::max(size.x * 0.5f + margin, screen.x - size.x * 0.5f - margin)),
        std::clamp(c.y, size.y * 0.5f + margin, std::max(size.y * 0.5f + margin, screen.y - size.y * 0.5f - margin))};
  };
  auto clear = [&](engine::Vector2 c) {
    const engine::Rect r{c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y};
    if (Overlap(r, body)) return false;
    return std::none_of(hud.begin(), hud.end(), [&](const engine::Rect& h) { return Overlap(r, h); });
  };
  engine::Vector2 target = inside(centres[0]);
  for (const engine::Vector2 c : centres)
    if (const engine::Vector2 in = inside(c); clear(in)) {
      target = in;
      break;
    }

  // A new prompt starts where it belongs; a running one follows smoothly,
  // unless the way there crosses the dancer.
  const NodeActionTrigger* trigger = NodeActionTrigger::instance;
  const float promptTime = trigger ? trigger->promptTime() : 0.0f;
  const bool fresh = !placed_ || promptTime < lastPromptTime_;
  lastPromptTime_ = promptTime;
  engine::Vector2 centre = now.center();
  const float k = std::clamp(engine::Time::unscaledDeltaTime * glide, 0.0f, 1.0f);
  engine::Vector2 next = centre + (target - centre) * k;
  const engine::Rect nextRect{next.x - size.x * 0.5f, next.y - size.y * 0.5f, size.x, size.y};
  if (fresh || Overlap(nextRect, Grow(dancer->bounds, 2.0f))) next = target;
  placed_ = true;
  // The prompt's anchors sit in the middle of the full-screen canvas.
  rect->SetAnchoredPosition(next / scale - canvas->size() * 0.5f);
}
