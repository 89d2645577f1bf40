/*
 * Plays short effects on one audio channel and loops the menu music on another. Awake settles
 * which object survives, prepares the effect channel and starts listening for scene loads; Start
 * then begins the music. Effects come in through the static Play, which hands them to the
 * instance, and their clips are taken from a cache that fills on first use. The backdate value is
 * static, so it applies to whatever effect is played while a Backdate scope is open.
 */
#include "frontcommon/AudioManager.h"

#include <fmt/format.h>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClipField.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SurvivingInstance.h"
#include "state/GameSettings.h"

#include <algorithm>
#include <cmath>

// The result is both the cache key and the end of the resource path, so a string changed here
// needs its clip renamed too. A value outside the enum drops to the last line: 12 gives "12".
std::string SongEffName(SongEff songEff) {
  switch (songEff) {
    case SongEff::Jump:
      return "Jump";
    case SongEff::RollerCoaster:
      return "RollerCoaster";
    case SongEff::Cross:
      return "Cross";
    case SongEff::Roll:
      return "Roll";
    case SongEff::Obstacle:
      return "Obstacle";
    case SongEff::BackButton:
      return "BackButton";
    case SongEff::CommonButton:
      return "CommonButton";
    case SongEff::Result:
      return "Result";
    case SongEff::Whoosh:
      return "Whoosh";
    case SongEff::Menu:
      return "Menu";
    case SongEff::Click:
      return "Click";
  }
  return std::to_string(static_cast<int32_t>(songEff));
}

void AudioManager::RegisterType() {
  engine::ComponentRegistry::Register<AudioManager>("AudioManager")
      .Field("audioBGMMusic", &AudioManager::audioBGMMusic)
      .Field("MainCancasAu", &AudioManager::MainCancasAu)
      .Field("effectsUnderMusic", &AudioManager::effectsUnderMusic)
      .Field("menuMusicScenes", &AudioManager::menuMusicScenes);
}

void AudioManager::Awake() {
  if (!engine::ClaimSurvivingInstance(instance, this, gameObject()->transform()->root()->gameObject())) {
    // The flag keeps Start from playing music on a rejected copy. Returning here also leaves
    // sceneListener_ at 0, so OnDestroy has no listener to remove.
    duplicate_ = true;
    return;
  }
  engine::AudioSource* own = GetComponent<engine::AudioSource>();
  if (!own) {
    own = gameObject()->AddComponent<engine::AudioSource>();
    own->playOnAwake = false;
  }
  SoundEffect = engine::ObjectRef<engine::AudioSource>(own);
  own->SetBus(engine::AudioBus::Effects);
  dctSongEffs.clear();
  ApplyVolumes();
  sceneListener_ =
      engine::SceneManager::AddLoadedListener([this](const engine::Scene& scene) { OnSceneLoaded(scene.name); });
}

void AudioManager::ApplyVolumes() {
  engine::AudioMixer& mixer = engine::AudioSystem::mixer();
  mixer.SetBusGain(engine::AudioBus::Music, GameSettings::MusicVolume());
  // With effectsUnderMusic at its default 0.2, a player volume of 0.5 gives a gain of 0.1.
  mixer.SetBusGain(engine::AudioBus::Effects, GameSettings::EffectsVolume() * effectsUnderMusic);
}

// The menu music stops when a game starts; whichever way the player comes
// back to the menu (the result screen, the pause panel's back button), the
// menu brings it back if nothing else has.
void AudioManager::OnSceneLoaded(const std::string& sceneName) {
  if (std::find(menuMusicScenes.begin(), menuMusicScenes.end(), sceneName) == menuMusicScenes.end()) return;
  // Music still playing is left alone; otherwise it would be cut off and a new clip drawn.
  if (MainCancasAu && MainCancasAu->isPlaying()) return;
  PlayMainCancasAu();
}

// The initializer saves the outer value before the body overwrites it, so nested scopes unwind in
// reverse order. Negative, NaN and infinite values become 0.
AudioManager::Backdate::Backdate(float seconds) : previous(backdate_) {
  backdate_ = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

AudioManager::Backdate::~Backdate() { backdate_ = previous; }

void AudioManager::Start() {
  if (duplicate_) return;
  PlayMainCancasAu();
}

void AudioManager::OnDestroy() {
  if (sceneListener_) engine::SceneManager::RemoveLoadedListener(sceneListener_);
  sceneListener_ = 0;
  // A rejected copy must not clear the pointer to the survivor.
  if (instance == this) instance = nullptr;
}

void AudioManager::PlaySongEff(SongEff songEff, float volue) {
  const std::string key = SongEffName(songEff);
  auto it = dctSongEffs.find(key);
  if (it == dctSongEffs.end()) {
    std::shared_ptr<engine::AudioClip> clip = engine::Resources::LoadAudioClip(audioEffPath + key);
    // A failed load is not cached, so the next request for this effect tries again.
    if (!clip) {
      engine::Log::Info("Not Have SongEff :" + key);
      return;
    }
    it = dctSongEffs.emplace(key, std::move(clip)).first;
  }
  if (!SoundEffect) {
    engine::Log::Warning(fmt::format("AudioManager: no effect channel; \"{}\" not played", key));
    return;
  }
  SoundEffect->PlayOneShot(it->second, volue, backdate_);
}

void AudioManager::PlayMainCancasAu() {
  // An empty list has no valid index for the draw below.
  if (audioBGMMusic.empty()) return;
  if (!MainCancasAu) {
    engine::Log::Warning("AudioManager: no music channel; menu music not played");
    return;
  }
  const int index = engine::Random::Range(0, static_cast<int>(audioBGMMusic.size()));
  MainCancasAu->SetClip(audioBGMMusic[index]);
  MainCancasAu->SetLoop(true);
  MainCancasAu->Stop();  // a clip that is already on the channel starts over too
  MainCancasAu->Play();
}

void AudioManager::StopMainCancasAu() {
  if (MainCancasAu) MainCancasAu->Stop();
}

void AudioManager::Play(SongEff songEff, float volue) {
  if (instance) instance->PlaySongEff(songEff, volue);
}
