#include "gameplay/GuidePlaying.h"

#include <fmt/format.h>

#include "data/DataService.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"
#include "frontcommon/Tip.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/GuideGesture.h"
#include "gameplay/GuideText.h"
#include "resources/ResourceManager.h"
#include "services/AnalyticsSDKManager.h"
#include "state/Global.h"

void GuidePlaying::Start() {
  // The mode is tested first, so in other modes InitDatas is not called and nothing is loaded.
  if (Global::gameMode != GameMode::Guide || InitDatas()) return;
  // Without its rows or its song the tutorial cannot run: say so and lead
  // back to the title rather than leave the loading indicator up.
  if (GameManager::instance) GameManager::instance->CannotStart("the tutorial cannot start", "GameLogoScene");
}

bool GuidePlaying::InitDatas() {
  try {
    DataService db(Global::dataName, DataService::Access::ReadOnly);
    guideDatas = db.ReadFullTable<GuideData>();
    guideSpectralFluxInfo = db.ReadFullTable<GuideSpectralFluxInfo>();
  } catch (const std::exception& e) {
    engine::Log::Error(fmt::format("GuidePlaying: the tutorial rows cannot be read: {}", e.what()));
    return false;
  }
  std::vector<SpectralFluxInfo> samples;
  samples.reserve(guideSpectralFluxInfo.size());
  for (const GuideSpectralFluxInfo& beat : guideSpectralFluxInfo) {
    SpectralFluxInfo s;
    s.time = beat.time;
    // Each tutorial beat is marked as a peak, so the beats come straight from the table and not
    // from an analysis of the audio.
    s.isPeak = true;
    samples.push_back(s);
  }

  auto song = Global::g_DictSongs.find(kTutorialSongId);
  if (song == Global::g_DictSongs.end()) {
    engine::Log::Error(fmt::format("GuidePlaying: the catalogue has no tutorial song {}", kTutorialSongId));
    return false;
  }
  std::shared_ptr<engine::AudioClip> clip =
      ResourceManager::_instance()->getResourceAudio(song->second.songLoadPath, false);
  if (!clip) {
    engine::Log::Error(fmt::format("GuidePlaying: no audio at \"{}\" for the tutorial", song->second.songLoadPath));
    return false;
  }
  GameManager* gm = GameManager::instance;
  if (!gm) {
    engine::Log::Error("GuidePlaying: no session driver in the scene");
    return false;
  }
  // The clip has to be in place before the next call, which starts play.
  if (gm->audioSource) gm->audioSource->SetClip(clip);
  // The second argument points into this component, so the vector must not be refilled or
  // destroyed while the driver still uses it.
  gm->IsRederSongDateAndPlay(std::move(samples), &guideSpectralFluxInfo);
  return true;
}

std::string GuidePlaying::GuideRowText(const GuideData& row) {
  // The catalogue's own two texts stand in for a row the localized texts lack.
  const std::string& own = CurrentLanguage() == kLanguageChineseSimplified ? row.content : row.contenten;
  const std::string key = "Guide/" + std::to_string(row.id);
  const std::string text = engine::Localization::Get(key, own);
  // A hint that names a gesture names it for what the player holds: the
  // row's text speaks of fingers; "Guide/<id>/Keyboard" (or Mouse, Gamepad)
  // of the keys, the mouse or the gamepad, when the language has it.
  const char* device = nullptr;
  switch (engine::Input::lastDevice()) {
    case engine::InputDevice::Keyboard:
      device = "Keyboard";
      break;
    case engine::InputDevice::Mouse:
      device = "Mouse";
      break;
    case engine::InputDevice::Gamepad:
      device = "Gamepad";
      break;
    case engine::InputDevice::Touch:
      break;
  }
  // A row that names no gesture has no such text, and that is no fault.
  if (!device) return text;
  const std::string variant = key + "/" + device;
  return engine::Localization::Has(variant) ? engine::Localization::Get(variant, text) : text;
}

void GuidePlaying::Update() {
  if (Global::gameMode != GameMode::Guide) return;
  if (!GameManager::instance || !GameManager::instance->isPlay) return;
  StepScript(engine::Time::deltaTime);
}

// Handles at most one row per call: two rows due at 3.0 run on consecutive frames. Rows are taken
// in table order, so one with an earlier time placed after a later one waits for it.
void GuidePlaying::StepScript(float frameTime) {
  iTimePassed += frameTime;
  if (iGuideDataIndex >= static_cast<int>(guideDatas.size())) return;
  const GuideData& row = guideDatas[iGuideDataIndex];
  if (iTimePassed < row.time) return;

  switch (row.guideType) {
    case GuideType::Text:
      if (GuideText::instance) GuideText::instance->ShowGuideText(GuideRowText(row));
      break;
    case GuideType::ChangeUp:
      if (DancerController::instance) DancerController::instance->ChangePlayerState(true);
      break;
    case GuideType::ChangeDown:
      if (DancerController::instance) DancerController::instance->ChangePlayerState(false);
      break;
    case GuideType::Click:
    case GuideType::Rigth:
    case GuideType::Up: {
      // The reference set in the scene wins; the global instance is the fallback.
      GuideGesture* gesture = guideGesture ? guideGesture.get() : GuideGesture::instance;
      if (gesture) gesture->ShowGuideGesture(row.guideType);
      // Set even when no gesture object exists, so the dancer still performs the figures.
      if (DancerController::instance) DancerController::instance->isGuidePlay = true;
      break;
    }
    case GuideType::End:
      engine::PlayerPrefs::SetInt("GuidePlay", 1);
      TrackAttribution(AttributionSite::Tutorial);
      engine::SceneManager::LoadScene("GameLogoScene");
      break;
    default:
      break;
  }
  // Advances for unknown types and absent receivers too; otherwise the same row would run again
  // every frame and block those after it.
  iGuideDataIndex += 1;
}
