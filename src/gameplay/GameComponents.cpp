/*
 * Registers the component types of the game scene's core under their document names, with the
 * fields a document may fill, and connects the beat capture to the song clock. A static flag lets
 * the body run once. The two analysis types register themselves through their own functions, and
 * the clock hook is set after them.
 */
#include "gameplay/GameComponents.h"

#include "analysis/ProcessedSongData.h"
#include "analysis/ProcessedSongSpectral.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Prefab.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Selectable.h"
#include "gameplay/ContinuousImpact.h"
#include "gameplay/DanceDestroy.h"
#include "gameplay/DancerController.h"
#include "gameplay/DieTrigger.h"
#include "gameplay/GameManager.h"
#include "gameplay/HitFeedback.h"
#include "gameplay/MainDancer.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/NodeObstacle.h"
#include "gameplay/SongNodeTrigger.h"

void RegisterGameplayComponents() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  using engine::ComponentRegistry;
  // GameManager's Awake takes the line renderer from liner, so that field has to be filled by
  // then. pauseButton is read in Start, and without it no pause listener is added.
  ComponentRegistry::Register<GameManager>("GameManager")
      .Field("liner", &GameManager::liner)
      .Field("nodeTriggerTemplate", &GameManager::nodeTriggerTemplate)
      .Field("node", &GameManager::node)
      .Field("nodeMiss", &GameManager::nodeMiss)
      .Field("nodeColliders", &GameManager::nodeColliders)
      .Field("pauseButton", &GameManager::pauseButton)
      .Field("LoadingObj", &GameManager::LoadingObj)
      .Field("advanceTime", &GameManager::advanceTime)
      .Field("nodePassTime", &GameManager::nodePassTime);
  // The body, the animator and the gesture flags are not exposed here, so a document cannot preset
  // them by name through this registration; code has to set them.
  ComponentRegistry::Register<DancerController>("DancerController")
      .Field("isCanChange", &DancerController::isCanChange)
      .Field("changeEffAnim", &DancerController::changeEffAnim)
      .Field("playerTrail", &DancerController::playerTrail);
  ComponentRegistry::Register<NodeActionTrigger>("NodeActionTrigger");
  ComponentRegistry::Register<NodeCollider>("NodeCollider")
      .Field("PlayerAction", &NodeCollider::PlayerAction)
      .Field("actionhandle", &NodeCollider::actionhandle);
  ComponentRegistry::Register<SongNodeTrigger>("SongNodeTrigger");
  ComponentRegistry::Register<SongMissTrigger>("SongMissTrigger");
  ComponentRegistry::Register<NodeObstacle>("NodeObstacle")
      .Field("isHaveAnimation", &NodeObstacle::isHaveAnimation)
      .Field("animationName", &NodeObstacle::animationName)
      .Field("songEff", &NodeObstacle::songEff);
  // Exposes no fields, so a template can place the marker but has nothing to set on it.
  ComponentRegistry::Register<DieTrigger>("DieTrigger");
  ComponentRegistry::Register<ContinuousImpact>("ContinuousImpact")
      .Field("showNum", &ContinuousImpact::showNum)
      .Field("showTime", &ContinuousImpact::showTime);
  ComponentRegistry::Register<HitFeedback>("HitFeedback")
      .Field("hitMark", &HitFeedback::hitMark)
      .Field("missMark", &HitFeedback::missMark)
      .Field("statePips", &HitFeedback::statePips);
  // The leading underscore is part of the key: a document has to write _delayTime.
  ComponentRegistry::Register<DanceDestroy>("DanceDestroy").Field("_delayTime", &DanceDestroy::_delayTime);
  ComponentRegistry::Register<MainDancer>("MainDancer").Field("danceTime", &MainDancer::danceTime);
  // The analysis components the game scene carries.
  ProcessedSongSpectral::RegisterType();
  // The hook set next returns an optional: PlayingSongTime is empty while the game is loading or
  // paused, so its user has to expect no value.
  ProcessedSongData::RegisterType();
  // The beat capture taps at the running game's song time.
  ProcessedSongData::songTimeSource = &GameManager::PlayingSongTime;
}
