/*
 * Tells the component registry which types exist, under which names, and which of their members
 * can be reached by a field name. The types are split into gameplay, flow, start-up and menu
 * groups, and a last function runs all four. Each group keeps its own flag, so it may be requested
 * repeatedly and from several places, yet registers its types once. Helpers called ahead of a flag
 * run on every request and must cope with that themselves. The gameplay group also connects the
 * audio offset and the song time to their sources in the game.
 */
#include "ComponentRegistration.h"

#include "analysis/ProcessedSongData.h"
#include "analysis/ProcessedSongSpectral.h"
#include "economy/PhysicalManager.h"
#include "economy/ShopScene.h"
#include "economy/SuperTimer.h"
#include "effects/CameraEff.h"
#include "effects/CameraEffControl.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Prefab.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ComponentFields.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Carousel.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "frontcommon/ButtonSoundEff.h"
#include "frontcommon/Progress.h"
#include "frontcommon/SettingsPanel.h"
#include "frontcommon/TransitionManager.h"
#include "frontcommon/TransitionScene.h"
#include "frontend/CalibrationPanel.h"
#include "frontend/GameStart.h"
#include "frontend/KuvoMusicScene.h"
#include "frontend/LanguageScrollView.h"
#include "frontend/LogoScene.h"
#include "frontend/MainCanvas.h"
#include "frontend/MyMusicPanel.h"
#include "frontend/PlayChoicePanel.h"
#include "frontend/SceneButton.h"
#include "frontend/ShowLogo.h"
#include "frontend/ShowSongName.h"
#include "frontend/SongTitleLabel.h"
#include "frontend/UploadPanel.h"
#include "gameplay/CameraActionEditor.h"
#include "gameplay/CameraControl.h"
#include "gameplay/CameraLookAhead.h"
#include "gameplay/ContinuousImpact.h"
#include "gameplay/CountIn.h"
#include "gameplay/DanceDestroy.h"
#include "gameplay/DancerController.h"
#include "gameplay/DieTrigger.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameOver.h"
#include "gameplay/GamePause.h"
#include "gameplay/GameRevive.h"
#include "gameplay/GuideGesture.h"
#include "gameplay/GuidePlaying.h"
#include "gameplay/GuideText.h"
#include "gameplay/HitErrorBar.h"
#include "gameplay/HitFeedback.h"
#include "gameplay/HitJudge.h"
#include "gameplay/MainDancer.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/NodeObstacle.h"
#include "gameplay/PlayerLive.h"
#include "gameplay/PromptPlacement.h"
#include "gameplay/ResultTiming.h"
#include "gameplay/SongNodeTrigger.h"
#include "hotupdate/game.h"
#include "services/AnalyticsSDKManager.h"
#include "state/GameSettings.h"

using engine::ComponentRegistry;

// The label helper sits before the flag, so it runs on each call. The flow group calls it as well,
// which means it has to tolerate being repeated.
void RegisterGameplayComponents() {
  // The loading screen names the song.
  RegisterSongTitleLabelComponent();
  // The flag is read and set without a lock, so two threads must not enter this function at the
  // same time.
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a nested call made during registration would return at once
  // instead of registering everything again.
  registered = true;
  // The song clock holds back what the player's setting says, in the range
  // the settings panel offers: the setting's one owner is the game.
  engine::AudioSystem::SetOffsetSource([] { return static_cast<double>(GameSettings::AudioOffsetMs()); });
  // Register returns an object that takes chained Field calls, each pairing a string with a member
  // pointer. The compiler checks the pointer but not the string, so after renaming a member the
  // string still has to be kept in line with whatever refers to the field by name.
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
  // Only the members listed here become fields; others in the class stay out of the registry until
  // a line is added for them.
  ComponentRegistry::Register<DancerController>("DancerController")
      .Field("isCanChange", &DancerController::isCanChange)
      .Field("changeEffAnim", &DancerController::changeEffAnim)
      .Field("playerTrail", &DancerController::playerTrail);
  // Registered without a Field call, so the registry learns its name and no settings.
  ComponentRegistry::Register<NodeActionTrigger>("NodeActionTrigger");
  // A type of its own with its own fields; being registered next to NodeActionTrigger gives it
  // nothing from that entry.
  ComponentRegistry::Register<NodeCollider>("NodeCollider")
      .Field("PlayerAction", &NodeCollider::PlayerAction)
      .Field("actionhandle", &NodeCollider::actionhandle);
  ComponentRegistry::Register<SongNodeTrigger>("SongNodeTrigger");
  ComponentRegistry::Register<SongMissTrigger>("SongMissTrigger");
  ComponentRegistry::Register<NodeObstacle>("NodeObstacle")
      .Field("isHaveAnimation", &NodeObstacle::isHaveAnimation)
      .Field("animationName", &NodeObstacle::animationName)
      .Field("songEff", &NodeObstacle::songEff);
  ComponentRegistry::Register<DieTrigger>("DieTrigger");
  ComponentRegistry::Register<ContinuousImpact>("ContinuousImpact")
      .Field("showNum", &ContinuousImpact::showNum)
      .Field("showTime", &ContinuousImpact::showTime);
  // All nine values are registered, so the look-ahead can be tuned through data by these names.
  // Dropping a line would cut that name off from its member while the class itself still compiled.
  ComponentRegistry::Register<CameraLookAhead>("CameraLookAhead")
      .Field("aheadSeconds", &CameraLookAhead::aheadSeconds)
      .Field("maxAheadSeconds", &CameraLookAhead::maxAheadSeconds)
      .Field("share", &CameraLookAhead::share)
      .Field("height", &CameraLookAhead::height)
      .Field("shareLookingBack", &CameraLookAhead::shareLookingBack)
      .Field("maxAheadLookingBack", &CameraLookAhead::maxAheadLookingBack)
      .Field("maxPullBack", &CameraLookAhead::maxPullBack)
      .Field("topClear", &CameraLookAhead::topClear)
      .Field("previewSeconds", &CameraLookAhead::previewSeconds);
  ComponentRegistry::Register<PromptPlacement>("PromptPlacement")
      .Field("prompt", &PromptPlacement::prompt)
      .Field("gap", &PromptPlacement::gap)
      .Field("glide", &PromptPlacement::glide);
  ComponentRegistry::Register<HitFeedback>("HitFeedback")
      .Field("hitMark", &HitFeedback::hitMark)
      .Field("missMark", &HitFeedback::missMark)
      .Field("statePips", &HitFeedback::statePips);
  ComponentRegistry::Register<HitErrorBar>("HitErrorBar");
  ComponentRegistry::Register<HitJudge>("HitJudge");
  // The leading underscore is part of the registered name, so anything that refers to this field
  // must include it.
  ComponentRegistry::Register<DanceDestroy>("DanceDestroy").Field("_delayTime", &DanceDestroy::_delayTime);
  ComponentRegistry::Register<MainDancer>("MainDancer").Field("danceTime", &MainDancer::danceTime);
  // The analysis components the game scene carries.
  ProcessedSongSpectral::RegisterType();
  // This type and the one before it register themselves, so their field lists live with the
  // classes; a new field there needs no change here.
  ProcessedSongData::RegisterType();
  // The beat capture taps at the running game's song time.
  ProcessedSongData::songTimeSource = &GameManager::PlayingSongTime;
}

// Enough by itself for a game's flow without the gameplay group: it brings in the song title label
// and the start-up group in addition to its own types.
void RegisterFlowComponents() {
  // Repeated from the gameplay group because this group can be requested alone, and placed before
  // the flag for the same reason as there.
  RegisterSongTitleLabelComponent();
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The tutorial ends on the title, so a game's flow needs the way in too.
  RegisterStartUpComponents();
  // These two also carry their own registration, so the function just has to call it; the
  // enclosing flag keeps that to one call from here.
  sceneMono::RegisterType();
  ScriptSceneMessage::RegisterType();

  AudioManager::RegisterType();
  ComponentRegistry::Register<ButtonSoundEff>("ButtonSoundEff").Field("songEff", &ButtonSoundEff::songEff);
  ComponentRegistry::Register<Progress>("Progress");
  // The string repeats the member's spelling exactly. It is the registered name, so changing its
  // letters means changing every reference to it as well.
  ComponentRegistry::Register<TransitionManager>("TransitionManager")
      .Field("transtionPre", &TransitionManager::transtionPre);
  ComponentRegistry::Register<TransitionScene>("TransitionScene");
  // Four fields are shared by all buttons of this type, so one class can serve different actions
  // and the values decide what a particular button does.
  ComponentRegistry::Register<SceneButton>("SceneButton")
      .Field("action", &SceneButton::action)
      .Field("sceneName", &SceneButton::sceneName)
      .Field("songId", &SceneButton::songId)
      .Field("titleEntrance", &SceneButton::titleEntrance);

  ComponentRegistry::Register<PlayerLive>("PlayerLive")
      .Field("lives", &PlayerLive::lives)
      .Field("liveRemoveEff", &PlayerLive::liveRemoveEff)
      .Field("liveMoveEff", &PlayerLive::liveMoveEff);
  // Capitals follow the members, so one button name starts with a small letter and the other with
  // a large one. Keep them as they are when adding fields.
  ComponentRegistry::Register<GameRevive>("GameRevive")
      .Field("giveUpButton", &GameRevive::giveUpButton)
      .Field("ReviveButton", &GameRevive::ReviveButton)
      .Field("surplusText", &GameRevive::surplusText);
  // The settings panel type is not registered in this block; it comes from the start-up group,
  // which has already run at the top of this function.
  ComponentRegistry::Register<GamePause>("GamePause")
      .Field("repalyButton", &GamePause::repalyButton)
      .Field("backButton", &GamePause::backButton)
      .Field("settingsButton", &GamePause::settingsButton)
      .Field("settingsPanel", &GamePause::settingsPanel)
      .Field("retryButton", &GamePause::retryButton);

  ComponentRegistry::Register<CountIn>("CountIn");

  ComponentRegistry::Register<GameOver>("GameOver").Field("dancerAnimator", &GameOver::dancerAnimator);
  ComponentRegistry::Register<ResultTiming>("ResultTiming");

  ComponentRegistry::Register<GuidePlaying>("GuidePlaying").Field("guideGesture", &GuidePlaying::guideGesture);
  ComponentRegistry::Register<GuideText>("GuideText");
  ComponentRegistry::Register<GuideGesture>("GuideGesture");

  // The target, its offset and the distance and angle limits are all fields, so a scene can frame
  // its camera differently without a change in code.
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

// The smallest group, and the one others build on: the flow group and the full registration both
// request it, and whichever comes first does the work. It does not add the song title label, which
// the gameplay and flow groups supply.
void RegisterStartUpComponents() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  ComponentRegistry::Register<GameStart>("GameStart")
      .Field("nextSceneName", &GameStart::nextSceneName)
      .Field("animationTime", &GameStart::animationTime);
  ComponentRegistry::Register<LogoScene>("LogoScene").Field("dancer", &LogoScene::dancer);
  ComponentRegistry::Register<ShowLogo>("ShowLogo");
  CalibrationPanel::RegisterType();  // opened from the settings, over the title or the pause panel
  ComponentRegistry::Register<AppEventsSDKManager>("AppEventsSDKManager");
  // Fields are listed per type. LogoCameraEff below names Distortion and Speed again because
  // nothing registered here carries over to it.
  ComponentRegistry::Register<CameraEff>("CameraEff")
      .Field("Distortion", &CameraEff::Distortion)
      .Field("Speed", &CameraEff::Speed);
  // The one entry in which the string differs from the member: the field is called "shader" while
  // the value is stored in `shaderName`. Data has to use the string, code the member.
  ComponentRegistry::Register<LogoCameraEff>("LogoCameraEff")
      .Field("shader", &LogoCameraEff::shaderName)
      .Field("Distortion", &LogoCameraEff::Distortion)
      .Field("Speed", &LogoCameraEff::Speed);
  // Called after the flag, so this group runs it once, unlike the page helpers of the menu group,
  // which are called on every request.
  RegisterLanguageComponents();
  ComponentRegistry::Register<PlayChoicePanel>("PlayChoicePanel");
  // Each control of the panel has its own field. A new slider, toggle or button needs a member in
  // the class and a matching line here before its name can be used.
  ComponentRegistry::Register<SettingsPanel>("SettingsPanel")
      .Field("musicSlider", &SettingsPanel::musicSlider)
      .Field("effectsSlider", &SettingsPanel::effectsSlider)
      .Field("musicValue", &SettingsPanel::musicValue)
      .Field("effectsValue", &SettingsPanel::effectsValue)
      .Field("fullscreenToggle", &SettingsPanel::fullscreenToggle)
      .Field("reducedFlashingToggle", &SettingsPanel::reducedFlashingToggle)
      .Field("showFpsToggle", &SettingsPanel::showFpsToggle)
      .Field("preciseToggle", &SettingsPanel::preciseToggle)
      .Field("languageButton", &SettingsPanel::languageButton)
      .Field("offsetDownButton", &SettingsPanel::offsetDownButton)
      .Field("offsetUpButton", &SettingsPanel::offsetUpButton)
      .Field("offsetValue", &SettingsPanel::offsetValue)
      .Field("calibrateButton", &SettingsPanel::calibrateButton)
      .Field("closeButton", &SettingsPanel::closeButton);
}

// Two page helpers run before the flag, so they are called each time this function is, even after
// the menu types themselves are registered, and must accept that.
void RegisterMenuComponents() {
  // The menu scene carries the my-music and import pages.
  RegisterUploadPanelComponents();
  RegisterMyMusicPanelComponents();
  static bool registered = false;
  if (registered) return;
  registered = true;

  ComponentRegistry::Register<MainCanvas>("MainCanvas");
  ComponentRegistry::Register<Kuvomenu>("Kuvomenu").Field("animMenu", &Kuvomenu::animMenu);
  ComponentRegistry::Register<KuvoMusicScene>("KuvoMusicScene").Field("scrollView", &KuvoMusicScene::scrollView);
  // The entry is kept in a variable because the carousel base has to add its fields to it first.
  // RegisterFields returns an object that still accepts this class's members, so the two text
  // fields are chained onto its result.
  auto view = ComponentRegistry::Register<KuvoMusicScrollView>("KuvoMusicScrollView");
  engine::CarouselViewBase::RegisterFields(view)
      .Field("songNameText", &KuvoMusicScrollView::songNameText)
      .Field("songResultText", &KuvoMusicScrollView::songResultText);
  ComponentRegistry::Register<KuvoMusicScrollViewCell>("KuvoMusicScrollViewCell");
  ComponentRegistry::Register<ShowSongName>("ShowSongName").Field("mustMove", &ShowSongName::mustMove);
  ComponentRegistry::Register<StartButton>("StartButton");
  ComponentRegistry::Register<SongItem>("SongItem").Field("songPath", &SongItem::songPath);

  ComponentRegistry::Register<ShopPanel>("ShopPanel");
  ComponentRegistry::Register<ShopScene>("ShopScene").Field("scrollView", &ShopScene::scrollView);
  // Gets the same carousel fields as the music view. It has none of its own, so the returned
  // object is not used.
  auto shopView = ComponentRegistry::Register<ShopScrollView>("ShopScrollView");
  engine::CarouselViewBase::RegisterFields(shopView);
  ComponentRegistry::Register<ShopScrollViewCell>("ShopScrollViewCell");
  ComponentRegistry::Register<PhysicalManager>("PhysicalManager");
  ComponentRegistry::Register<GetPhysicalPanel>("GetPhysicalPanel");
  ComponentRegistry::Register<TimerObject>("TimerObject");
}

// Registers everything, for a program that needs all groups. The flow group has already requested
// the start-up group by the time the third call is made, so that call returns at its flag;
// likewise the title label helper is reached twice, from gameplay and from flow.
void RegisterGameComponents() {
  RegisterGameplayComponents();
  RegisterFlowComponents();
  RegisterStartUpComponents();
  RegisterMenuComponents();
}
