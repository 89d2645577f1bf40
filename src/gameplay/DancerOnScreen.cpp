/*
 * Measures in screen pixels how much of the picture the dancer takes and which canvas graphics lie
 * over it. MeasureDancer projects each visible mesh box to a rectangle, while HudAreas and
 * PromptArea bring canvas rectangles to the same units, so that CoveredBy can compare the two.
 * Nothing is stored between calls, so a result describes only the moment it was taken.
 */
#include "gameplay/DancerOnScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "frontcommon/Progress.h"
#include "gameplay/ContinuousImpact.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/HitFeedback.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/PlayerLive.h"

namespace {
// The smallest rectangle around both, gaps included: {0, 0, 10, 10} and {20, 5, 10, 10} give {0,
// 0, 30, 15}.
engine::Rect Union(const engine::Rect& a, const engine::Rect& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// A graphic too faint to hide anything (a faded mark, an empty slot) is left out.
constexpr float kSeeThrough = 0.05f;

void AddGraphics(engine::GameObject* root, std::vector<engine::Rect>& out) {
  if (!root || !root->activeInHierarchy()) return;
  for (engine::Graphic* g : root->GetComponentsInChildren<engine::Graphic>()) {
    if (!g->isActiveAndEnabled() || g->color.a < kSeeThrough) continue;
    auto* rect = g->gameObject()->GetComponent<engine::RectTransform>();
    engine::Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
    if (!canvas) continue;
    const engine::Rect r = rect->canvasRect();
    const float s = canvas->scaleFactor();
    // Canvas units become pixels through the scale factor: at 2, {10, 20, 100, 50} becomes {20,
    // 40, 200, 100}.
    out.push_back({r.x * s, r.y * s, r.width * s, r.height * s});
  }
}
}  // namespace

float DancerOnScreen::HeightShare(float screenWidth, float screenHeight) const {
  if (screenHeight <= 0.0f) return 0.0f;
  // Parts off to the side of the picture are not seen either.
  float low = screenHeight, high = 0.0f;
  // The span runs from the lowest to the highest visible edge, gaps between parts included. On a
  // picture 1000 high, parts from -50 to 300 and from 250 to 400 give low 0 and high 400, a share
  // of 0.4. With no part in view, low stays above high and the share is 0.
  for (const engine::Rect& p : parts) {
    if (p.x + p.width < 0.0f || p.x > screenWidth) continue;
    low = std::min(low, std::max(p.y, 0.0f));
    high = std::max(high, std::min(p.y + p.height, screenHeight));
  }
  return high > low ? (high - low) / screenHeight : 0.0f;
}

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
  // The comparisons are strict, so rectangles that only share an edge do not overlap.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Tests the parts one by one rather than bounds, so a graphic in the gap between two limbs does
// not count as cover.
bool DancerOnScreen::CoveredBy(const std::vector<engine::Rect>& areas) const {
  for (const engine::Rect& p : parts)
    for (const engine::Rect& a : areas)
      if (Overlap(p, a)) return true;
  return false;
}

std::optional<DancerOnScreen> MeasureDancer(const engine::Camera& camera, const engine::GameObject& model) {
  DancerOnScreen out;
  for (engine::MeshRenderer* r : model.GetComponentsInChildren<engine::MeshRenderer>()) {
    if (!r->isVisible()) continue;
    const auto* filter = r->gameObject()->GetComponent<engine::MeshFilter>();
    if (!filter) continue;
    // The part's place in the world once for its eight corners: each
    // lookup walks the whole chain of parents up to the scene.
    const engine::Transform* t = r->transform();
    const engine::Vector3 origin = t->position();
    const engine::Quaternion turn = t->rotation();
    const engine::Vector3 scale = t->lossyScale();
    const engine::Vector3 h = filter->size * 0.5f;
    // Starts inside out, so the first corner sets all four limits.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int corner = 0; corner < 8; ++corner) {
      // Each bit of corner picks the sign on one axis: corner 5 is binary 101, giving +x, -y, +z.
      const engine::Vector3 local{corner & 1 ? h.x : -h.x, corner & 2 ? h.y : -h.y, corner & 4 ? h.z : -h.z};
      const engine::Vector3 s = camera.WorldToScreenPoint(origin + turn * engine::Vector3::Scale(scale, local));
      // A single corner at or before the near plane drops the whole measurement, because its
      // projection would distort the box.
      if (s.z <= camera.nearClipPlane) return std::nullopt;
      x0 = std::min(x0, s.x), x1 = std::max(x1, s.x);
      y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
    }
    const engine::Rect part{x0, y0, x1 - x0, y1 - y0};
    // The first part replaces bounds instead of joining it; otherwise the default rectangle would
    // be counted as part of the dancer.
    out.bounds = out.parts.empty() ? part : Union(out.bounds, part);
    out.parts.push_back(part);
  }
  if (out.parts.empty()) return std::nullopt;
  return out;
}

engine::GameObject* CurrentDancerModel() {
  DancerController* dancer = DancerController::instance;
  return dancer && dancer->playerObj ? dancer->playerObj.get() : nullptr;
}

std::vector<engine::Rect> HudAreas(bool withPrompt) {
  std::vector<engine::Rect> out;
  if (PlayerLive::instance) AddGraphics(PlayerLive::instance->gameObject(), out);
  if (HitFeedback::instance && HitFeedback::instance->statePips)
    AddGraphics(HitFeedback::instance->statePips.get(), out);
  if (ContinuousImpact::instance && ContinuousImpact::instance->showNum)
    AddGraphics(ContinuousImpact::instance->showNum.get(), out);
  if (Progress::instance) AddGraphics(Progress::instance->gameObject(), out);
  if (GameManager::instance && GameManager::instance->pauseButton)
    AddGraphics(GameManager::instance->pauseButton->gameObject(), out);
  // The prompt goes in as one rectangle, unlike the groups above, which add one for each graphic.
  if (withPrompt)
    if (const auto prompt = PromptArea()) out.push_back(*prompt);
  return out;
}

std::optional<engine::Rect> PromptArea() {
  NodeActionTrigger* trigger = NodeActionTrigger::instance;
  if (!trigger || !trigger->guide || !trigger->guide->activeInHierarchy()) return std::nullopt;
  // The prompt's own rectangle and every visible part of it as animated
  // now: its approach ring starts larger than the prompt.
  std::vector<engine::Rect> parts;
  // Taken even when the prompt's graphics are too faint for AddGraphics, so an active prompt on a
  // canvas still has an area.
  if (auto* rect = trigger->guide->GetComponent<engine::RectTransform>())
    if (engine::Canvas* canvas = rect->rootCanvas()) {
      const engine::Rect r = rect->canvasRect();
      const float s = canvas->scaleFactor();
      parts.push_back({r.x * s, r.y * s, r.width * s, r.height * s});
    }
  AddGraphics(trigger->guide.get(), parts);
  if (parts.empty()) return std::nullopt;
  // Starts from a real part, as an empty rectangle would pull the area towards the screen's
  // corner.
  engine::Rect all = parts.front();
  for (const engine::Rect& p : parts) all = Union(all, p);
  return all;
}
