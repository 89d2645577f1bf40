/*
 * Plays the figure's animation and sound on request; the sound does not depend on having an
 * animation.
 */
#include "gameplay/NodeObstacle.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"

void NodeObstacle::Start() { at = GetComponent<engine::Animator>(); }

void NodeObstacle::OnObstacleTrigger() {
  if (isHaveAnimation && at) at->SetTrigger(animationName);
  if (AudioManager::instance) AudioManager::instance->PlaySongEff(songEff, 1.0f);
}
