/*
 * Makes the engine usable in one call and returns it to an empty state in another. Installing
 * registers component types, hands the scene and audio code the functions that load for them, and
 * adds per-frame work to the world's phases. Resetting clears what the modules hold but leaves the
 * install flag set, so the same process can load and play again without a second install.
 */
#include "engine/Modules.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClipField.h"
#include "engine/audio/AudioClipRequest.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/FfmpegAudio.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/MainThread.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/WindowDrops.h"
#include "engine/l10n/Localization.h"
#include "engine/net/HttpClient.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/platform/MusicPermission.h"
#include "engine/platform/PluginBridge.h"
#include "engine/render/Render.h"
#include "engine/services/Analytics.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/UI.h"

namespace engine {

void InstallEngineModules() {
  // The flag is set before any work, so a repeated call returns at once and the frame systems
  // below are not added twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComponentRegistry::Register<Transform>("Transform")
      .Field("localPosition", &Transform::localPosition)
      .Field("localRotation", &Transform::localRotation)
      .Field("localScale", &Transform::localScale);
  // The asset loader answers what the tiers below it name by path.
  SceneManager::SetDocumentBuilder(BuildSceneDocument);
  SetAudioClipLoader(Resources::LoadAudioClip);
  Physics2D::Install();
  Render::Install();
  Animation::Install();
  AudioSource::RegisterType();
  InstallFfmpegAudio();
  // Audio ticks on unscaled time, so slowing or stopping game time does not slow this tick.
  World::Get().AddSystem(FramePhase::FrameStart, [] { AudioSystem::Tick(Time::unscaledDeltaTime); });
  World::Get().AddSystem(FramePhase::Input, [] { Input::BeginFrame(Time::realtimeSinceStartup); });
  net::HttpClient::Install();
  UI::Install();  // after Input: the UI routes the pointer state of the frame
  Localization::Install();
  MainThread::Install();
  PluginBridge::Install();
}

void ResetEngineState() {
  // Objects go first, while the scenes, caches and audio state cleared below are still there for
  // their teardown.
  World::Get().Reset();
  SceneManager::Reset();
  Prefab::ClearCache();
  Animation::Reset();
  SkeletonData::ClearCache();
  AudioSystem::Reset();
  Input::Reset();
  WindowDrops::Reset();
  Localization::Reset();
  AnalyticsService::Reset();
  AppEventsService::Reset();
  // Decodes first: a request that finishes posts its answer to the bridge.
  AudioClipRequest::StopAll();
  PluginBridge::Reset();
  MainThread::Reset();
  MusicPermission::Reset();
}

}  // namespace engine
