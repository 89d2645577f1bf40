#include "gameplay/CameraLookAhead.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "gameplay/CameraControl.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

void CameraLookAhead::Place() {
  // Before a song sets the speed, the slowest one stands in.
  const float v = std::clamp(Global::g_XMoveVelocity, 4.0f, 12.0f);
  float lead = aheadSeconds;
  float pull = 0.0f;
  if (GameManager* game = GameManager::instance; game && game->isPlay && game->audioSource) {
    const float back = LookingBack();
    const float s = share + (shareLookingBack - share) * back;
    const float most = maxAheadSeconds + (maxAheadLookingBack - maxAheadSeconds) * back;
    const float now = game->audioSource->time();
    const auto& actions = game->nodeActionTimes;
    for (size_t n = 0; n < actions.size(); ++n) {
      const NodeAction& action = actions[n];
      if (action.nodeActionTime <= now) continue;
      const float wanted = std::clamp(s * (action.nodeActionTime - now), aheadSeconds, std::max(aheadSeconds, most));
      lead = KeepDancerInView(wanted, v, 0.0f);
      // A figure too far ahead for the frame: step back along the lens, a
      // little at a time, until it fits beside the dancer. Shortly before a
      // beat the figure after it is made to fit as well, so the camera has
      // already stepped back when that one becomes the next.
      auto figureAt = [&](const NodeAction& a) {
        return engine::Vector3{(a.nodeActionTime + kFigureLead) * v + 0.5f, 0.5f, 0.0f};
      };
      const engine::Vector3 figure = figureAt(action);
      const bool soon = action.nodeActionTime - now < previewSeconds && n + 1 < actions.size();
      const engine::Vector3 after = soon ? figureAt(actions[n + 1]) : figure;
      auto fits = [&] {
        return Shows(figure, lead, v, pull) && Shows(after, lead, v, pull) && HeadClear(lead, v, pull);
      };
      constexpr int kPullSteps = 8;
      for (int i = 1; i <= kPullSteps && !fits(); ++i) {
        pull = maxPullBack * static_cast<float>(i) / kPullSteps;
        lead = KeepDancerInView(wanted, v, pull);
      }
      break;
    }
  }
  transform()->localPosition = PointFor(lead, v, pull) - transform()->parent()->position();
}

engine::Vector3 CameraLookAhead::PointFor(float lead, float v, float pull) const {
  const engine::Transform* dancer = transform()->parent();
  const engine::Vector3 base = dancer ? dancer->position() : engine::Vector3{};
  engine::Vector3 back;
  if (const engine::Camera* camera = engine::Camera::main()) back = camera->transform()->forward() * -pull;
  return base + engine::Vector3{lead * v, height, 0.0f} + back;
}

float CameraLookAhead::LookingBack() {
  const engine::Camera* camera = engine::Camera::main();
  if (!camera) return 0.0f;
  const engine::Vector3 f = camera->transform()->forward();
  const float flat = std::sqrt(f.x * f.x + f.z * f.z);
  // Looking straight down says nothing about the direction.
  if (flat < 1e-3f) return 0.0f;
  return std::clamp(-f.x / flat, 0.0f, 1.0f);
}

// The camera is posed as it stands now, moved to follow the point for this
// lead and pull: whether `world` then lies well inside the frame.
bool CameraLookAhead::Shows(engine::Vector3 world, float lead, float v, float pull) const {
  const CameraControl* control = CameraControl::instance;
  const engine::Camera* camera = engine::Camera::main();
  if (!control || !camera) return true;
  const engine::Quaternion toLocal = engine::Quaternion::Inverse(camera->transform()->rotation());
  const engine::Vector3 back = camera->transform()->rotation() * engine::Vector3::forward() * control->currentDistance;
  const float tanY = std::tan(camera->fieldOfView * 0.5f * 3.14159265f / 180.0f) * (1.0f - 2.0f * kViewMargin);
  const float tanX = tanY * camera->aspect();
  const engine::Vector3 eye = PointFor(lead, v, pull) - (back + control->targetOffset);
  const engine::Vector3 local = toLocal * (world - eye);
  return local.z > 0.1f && std::fabs(local.x) <= local.z * tanX && std::fabs(local.y) <= local.z * tanY;
}

// The top of the dancer's head stays below the band of the picture the
// heads-up display takes.
bool CameraLookAhead::HeadClear(float lead, float v, float pull) const {
  const CameraControl* control = CameraControl::instance;
  const engine::Camera* camera = engine::Camera::main();
  const engine::Transform* dancer = transform()->parent();
  if (!control || !camera || !dancer) return true;
  const engine::Quaternion toLocal = engine::Quaternion::Inverse(camera->transform()->rotation());
  const engine::Vector3 back = camera->transform()->rotation() * engine::Vector3::forward() * control->currentDistance;
  const float tanTop = std::tan(camera->fieldOfView * 0.5f * 3.14159265f / 180.0f) * (1.0f - 2.0f * topClear);
  const engine::Vector3 eye = PointFor(lead, v, pull) - (back + control->targetOffset);
  const engine::Vector3 local = toLocal * (dancer->position() + engine::Vector3{0.0f, kHeadTop, 0.0f} - eye);
  return local.z > 0.1f && local.y <= local.z * tanTop;
}

// At speed a long gap would carry the point so far ahead that the dancer
// leaves the picture (across the track the lens takes in only so much of it;
// behind the dancer the camera would pass the dancer). The lead shrinks
// until the dancer is well inside the frame, the dancer coming before the
// next figure.
float CameraLookAhead::KeepDancerInView(float lead, float v, float pull) const {
  const engine::Transform* dancer = transform()->parent();
  if (!dancer || lead <= aheadSeconds) return lead;
  const engine::Vector3 body = dancer->position() + engine::Vector3{0.0f, 1.0f, 0.0f};
  constexpr int kSteps = 12;
  for (int i = 0; i < kSteps; ++i) {
    const float candidate = lead - (lead - aheadSeconds) * static_cast<float>(i) / kSteps;
    if (Shows(body, candidate, v, pull)) return candidate;
  }
  return aheadSeconds;
}
