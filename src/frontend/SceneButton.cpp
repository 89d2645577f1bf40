/*
 * Awake binds the click once, and OnClick turns the configured action into a scene change through
 * TransitionManager. GoToScene is given only a scene name, so whatever the next scene should play
 * travels in Global: game mode, song id and audio clip are written before the call.
 */
#include "frontend/SceneButton.h"

#include <fmt/format.h>

#include "data/DataRows.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Selectable.h"
#include "frontcommon/TransitionManager.h"
#include "resources/ResourceManager.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

void SceneButton::Awake() {
  button_ = engine::ObjectRef<engine::Button>(GetComponent<engine::Button>());
  if (!button_) {
    engine::Log::Warning(fmt::format("SceneButton: \"{}\" has no button", gameObject()->name));
    return;
  }
  button_->onClick.AddListener([this] { OnClick(); });
}

void SceneButton::Start() {
  // Ordinary menu buttons stop here; the flag and the ad calls below belong to the title's button
  // alone.
  if (!titleEntrance) return;
  Global::isGamePlaying = true;
  // What start-up and the title do for the ad service: start it once, and
  // have an interstitial loading early.
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  CheckADModel insert;
  insert.adType = ADType::Insert;
  ADSDKManager::instance().ExcuteFun(ExcuteADType::CHECKAD, insert);
}

void SceneButton::OnClick() {
  switch (action) {
    case Action::OpenScene:
      TransitionManager::GoToScene(sceneName);
      break;
    case Action::PlaySong:
      PlaySong();
      break;
    case Action::PlayTutorial:
      Global::gameMode = GameMode::Guide;
      TransitionManager::GoToScene("GameScene");
      break;
    // A GuidePlay preference that was never stored reads as 0 and takes the tutorial branch.
    case Action::StartFromTitle:
      // The first start always goes through the tutorial.
      if (engine::PlayerPrefs::GetInt("GuidePlay", 0) == 0) {
        Global::gameMode = GameMode::Guide;
        TransitionManager::GoToScene("GameScene");
      } else {
        TransitionManager::GoToScene("MainScene");
      }
      break;
  }
}

void SceneButton::PlaySong() {
  auto it = Global::g_DictSongs.find(songId);
  if (it == Global::g_DictSongs.end()) {
    engine::Log::Error(fmt::format("SceneButton: the catalogue has no song {}", songId));
    return;
  }
  // The clip is fetched before any Global field changes, so an unknown id or a failed load leaves
  // the earlier launch state intact and the player on the menu.
  std::shared_ptr<engine::AudioClip> clip =
      ResourceManager::_instance()->getResourceAudio(it->second.songLoadPath, false);
  if (!clip) {
    engine::Log::Error("没有获取到音乐文件。。");
    return;
  }
  Global::gameAudioClip = clip;
  Global::gameMode = GameMode::Kuvo;
  Global::g_SongId = songId;
  TransitionManager::GoToScene("GameScene");
}
