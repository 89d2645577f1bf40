/*
 * Binds the names used in documents to C++ component types and, through member pointers, to the
 * fields a document may fill. One function does all the work and keeps no state but a flag that it
 * has run. Types are chained with the fields they expose; a type listed without fields can be
 * named but takes no values through this list.
 */
#include "gameplay/FlowComponents.h"

#include "effects/CameraEffControl.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Prefab.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/render/ImageEffect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontend/AudioManager.h"
#include "frontend/ButtonSoundEff.h"
#include "frontend/Progress.h"
#include "frontend/SceneButton.h"
#include "frontend/TransitionManager.h"
#include "frontend/TransitionScene.h"
#include "gameplay/CameraActionEditor.h"
#include "gameplay/CameraControl.h"
#include "gameplay/GameOver.h"
#include "gameplay/GamePause.h"
#include "gameplay/GameRevive.h"
#include "gameplay/GuideGesture.h"
#include "gameplay/GuidePlaying.h"
#include "gameplay/GuideText.h"
#include "gameplay/PlayerLive.h"

using engine::ComponentRegistry;

void RegisterFlowComponents() {
  static bool registered = false;
  // The flag is set before the registrations, so a second call returns at once and no name is
  // registered twice. There is no lock, so two threads must not make the first call together.
  if (registered) return;
  registered = true;

  // This type registers through its own static function, so whatever it exposes is declared there
  // and not in this list.
  AudioManager::RegisterType();
  // The string is the key a document uses and the member pointer is where the value goes. Renaming
  // the C++ member is harmless to documents as long as the string stays as it is.
  ComponentRegistry::Register<ButtonSoundEff>("ButtonSoundEff").Field("songEff", &ButtonSoundEff::songEff);
  ComponentRegistry::Register<Progress>("Progress");
  ComponentRegistry::Register<TransitionManager>("TransitionManager")
      .Field("transtionPre", &TransitionManager::transtionPre);
  ComponentRegistry::Register<TransitionScene>("TransitionScene");
  ComponentRegistry::Register<SceneButton>("SceneButton")
      .Field("action", &SceneButton::action)
      .Field("sceneName", &SceneButton::sceneName)
      .Field("songId", &SceneButton::songId)
      .Field("titleEntrance", &SceneButton::titleEntrance);

  ComponentRegistry::Register<PlayerLive>("PlayerLive")
      .Field("lives", &PlayerLive::lives)
      .Field("liveRemoveEff", &PlayerLive::liveRemoveEff)
      .Field("liveMoveEff", &PlayerLive::liveMoveEff);
  // The keys copy the spelling of the members, capitals included, so ReviveButton stands beside
  // giveUpButton; a changed key would no longer match documents that use it.
  ComponentRegistry::Register<GameRevive>("GameRevive")
      .Field("giveUpButton", &GameRevive::giveUpButton)
      .Field("ReviveButton", &GameRevive::ReviveButton)
      .Field("surplusText", &GameRevive::surplusText);
  ComponentRegistry::Register<GamePause>("GamePause")
      .Field("repalyButton", &GamePause::repalyButton)
      .Field("backButton", &GamePause::backButton);

  ComponentRegistry::Register<GameOver>("GameOver").Field("dancerAnimator", &GameOver::dancerAnimator);

  ComponentRegistry::Register<GuidePlaying>("GuidePlaying").Field("guideGesture", &GuidePlaying::guideGesture);
  ComponentRegistry::Register<GuideText>("GuideText");
  ComponentRegistry::Register<GuideGesture>("GuideGesture");

  ComponentRegistry::Register<CameraControl>("CameraControl")
      .Field("target", &CameraControl::target)
      .Field("targetTO", &CameraControl::targetTO)
      .Field("targetOffset", &CameraControl::targetOffset)
      .Field("distance", &CameraControl::distance)
      .Field("maxDistance", &CameraControl::maxDistance)
      .Field("minDistance", &CameraControl::minDistance)
      .Field("yMinLimit", &CameraControl::yMinLimit)
      .Field("yMaxLimit", &CameraControl::yMaxLimit)
      .Field("zoomDampening", &CameraControl::zoomDampening)
      .Field("X", &CameraControl::X)
      .Field("Y", &CameraControl::Y)
      .Field("CameDistance", &CameraControl::CameDistance);
  ComponentRegistry::Register<CameraActionEditor>("CameraActionEditor")
      .Field("isEditor", &CameraActionEditor::isEditor);
  ComponentRegistry::Register<CameraEffControl>("CameraEffControl")
      .Field("cameraBlackWhithEff", &CameraEffControl::cameraBlackWhithEff);
}
