#include "gameplay/CameraLookAhead.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

void CameraLookAhead::Place() {
  // Before a song sets the speed, the slowest one stands in.
  const float v = std::clamp(Global::g_XMoveVelocity, 4.0f, 12.0f);
  float lead = aheadSeconds;
  if (GameManager* game = GameManager::instance; game && game->isPlay && game->audioSource) {
    const float now = game->audioSource->time();
    for (const NodeAction& action : game->nodeActionTimes)
      if (action.nodeActionTime > now) {
        lead = std::clamp(share * (action.nodeActionTime - now), aheadSeconds, maxAheadSeconds);
        break;
      }
  }
  transform()->localPosition = {lead * v, height, 0.0f};
}
