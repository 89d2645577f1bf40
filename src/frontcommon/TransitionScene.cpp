/*
 * Starts the incoming transition on enabling, provided Global::isGamePlaying is set and a manager
 * exists.
 */
#include "frontcommon/TransitionScene.h"

#include "frontcommon/TransitionManager.h"
#include "state/Global.h"

void TransitionScene::OnEnable() {
  if (!Global::isGamePlaying || !TransitionManager::instance) return;
  TransitionManager::instance->ShowInScene(TransitionManager::MainCameraTransform());
}
