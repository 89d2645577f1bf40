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
  if (GameManager* game = GameManager::instance; game && game->isPlay && game->audioSource) {
    const float back = LookingBack();
    const float s = share + (shareLookingBack - share) * back;
    const float most = maxAheadSeconds + (maxAheadLookingBack - maxAheadSeconds) * back;
    const float now = game->audioSource->time();
    for (const NodeAction& action : game->nodeActionTimes)
      if (action.nodeActionTime > now) {
        lead = std::clamp(s * (action.nodeActionTime - now), aheadSeconds, std::max(aheadSeconds, most));
        lead = KeepDancerInView(lead, v);
        break;
      }
  }
  transform()->localPosition = {lead * v, height, 0.0f};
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

// At speed a long gap would carry the point so far ahead that the dancer
// leaves the picture (across the track the lens takes in only so much of it;
// behind the dancer the camera would pass the dancer). The camera is posed as
// it stands now, moved to each candidate point: the lead shrinks until the
// dancer is well inside the frame, the dancer coming before the next figure.
float CameraLookAhead::KeepDancerInView(float lead, float v) const {
  const CameraControl* control = CameraControl::instance;
  const engine::Camera* camera = engine::Camera::main();
  const engine::Transform* dancer = transform()->parent();
  if (!control || !camera || !dancer || lead <= aheadSeconds) return lead;
  const engine::Quaternion toLocal = engine::Quaternion::Inverse(camera->transform()->rotation());
  const engine::Vector3 back = camera->transform()->rotation() * engine::Vector3::forward() * control->currentDistance;
  const float tanY = std::tan(camera->fieldOfView * 0.5f * 3.14159265f / 180.0f) * (1.0f - 2.0f * kViewMargin);
  const float tanX = tanY * camera->aspect();
  const engine::Vector3 body = dancer->position() + engine::Vector3{0.0f, 1.0f, 0.0f};
  auto shown = [&](float candidate) {
    const engine::Vector3 point = dancer->position() + engine::Vector3{candidate * v, height, 0.0f};
    const engine::Vector3 eye = point - (back + control->targetOffset);
    const engine::Vector3 local = toLocal * (body - eye);
    return local.z > 0.1f && std::fabs(local.x) <= local.z * tanX && std::fabs(local.y) <= local.z * tanY;
  };
  constexpr int kSteps = 12;
  for (int i = 0; i < kSteps; ++i) {
    const float candidate = lead - (lead - aheadSeconds) * static_cast<float>(i) / kSteps;
    if (shown(candidate)) return candidate;
  }
  return aheadSeconds;
}
