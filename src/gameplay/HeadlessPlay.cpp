#include "gameplay/HeadlessPlay.h"
#include "data/CatalogueLoader.h"
#include "data/DataRows.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/TimelineInputSource.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UI.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameOver.h"
#include "gameplay/GameRevive.h"
#include "resources/ResourceManager.h"
#include "services/ADSDKManager.h"

using engine::Log;

namespace {
// A revive request that found no video ready is made again after this long.
constexpr double kReviveRetrySeconds = 2.0;
// After this many requests without a video the offer is declined.
constexpr int kReviveAttempts = 5;
constexpr const char* kTipOkButton = "Canvas/TipsPanel(Clone)/OneButton/OKButton";
}  // namespace

HeadlessPlay::HeadlessPlay(PlayOptions options) : options_(std::move(options)) {}

HeadlessPlay::~HeadlessPlay() {
  if (engine::Input::recorder()) engine::Input::StopRecording();
}

double HeadlessPlay::SongClock() {
  GameManager* game = GameManager::instance;
  if (game && game->audioSource && (game->isPlay || game->audioSource->time() > 0.0f))
    clock_ = std::max(clock_, static_cast<double>(game->audioSource->time()));
  return clock_;
}

bool HeadlessPlay::Begin() {
  engine::Random::InitState(options_.seed);
  std::shared_ptr<engine::AudioClip> clip;
  if (options_.tutorial) {
    Global::gameMode = GameMode::Guide;
  } else if (options_.mode == GameMode::My) {
    auto it = Global::g_DictMySongs.find(options_.songId);
    if (it == Global::g_DictMySongs.end()) {
      Log::Error(fmt::format("kuvo: there is no imported song with id {}", options_.songId));
      return false;
    }
    // Headless, decoded only if the song has no analysis file yet (nothing
    // mixes it); in the window, behind the frames while it starts playing.
    clip = engine::AudioClip::LoadDeferred(it->second.songLoadPath, engine::Application::isHeadless()
                                                                        ? engine::AudioClip::Decode::OnFirstUse
                                                                        : engine::AudioClip::Decode::InBackground);
  } else {
    auto it = Global::g_DictSongs.find(options_.songId);
    if (it == Global::g_DictSongs.end()) {
      // An empty catalogue is a start-up failure (a locked or unreadable
      // database), not a wrong id.
      if (Global::g_DictSongs.empty() && !CatalogueLoader::LastFailure().empty())
        Log::Error("kuvo: the song catalogue could not be read: " + CatalogueLoader::LastFailure());
      else
        Log::Error(fmt::format("kuvo: there is no built-in song with id {}", options_.songId));
      return false;
    }
    clip = ResourceManager::_instance()->getResourceAudio(it->second.songLoadPath, false);
  }
  if (!options_.tutorial && !clip) {
    Log::Error("没有获取到音乐文件。。");
    return false;
  }

  auto clock = [this] { return SongClock(); };
  if (!options_.inputFile.empty()) {
    auto source = engine::TimelineInputSource::Load(options_.inputFile, clock);
    if (!source) return false;  // the loader said why
    engine::Input::AddSource(std::move(source));
  }
  if (!options_.recordFile.empty())
    engine::Input::StartRecording(std::make_unique<engine::InputRecorder>(options_.recordFile, clock));
  if (options_.autoplay) {
    bot_ = std::make_unique<AutoPlayer>(options_.bot, options_.seed);
    bot_->biasMs = options_.botBiasMs;
  }

  // The start-up a menu relies on: the ad service runs before any game.
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  if (!options_.tutorial) {
    Global::gameMode = options_.mode;
    Global::g_SongId = options_.songId;
    Global::g_Difficulty = options_.difficulty.value_or(PlayChoice::PreferredDifficulty());
    Global::g_Rules = options_.rules.value_or(PlayChoice::PreferredRules());
    Global::gameAudioClip = clip;
  }
  Global::resultParameter.reset();
  if (!engine::SceneManager::LoadSceneNow("GameScene")) {
    Log::Error("kuvo: the game scene cannot be loaded");
    return false;
  }
  return true;
}

void HeadlessPlay::BeforeFrame() {
  if (finished_) return;
  if (options_.tutorial) {
    finished_ = engine::SceneManager::GetActiveScene().name == "GameLogoScene";
    if (!finished_) framing_.Sample();
    return;
  }
  CaptureResult();
  if (finished_) return;
  framing_.Sample();
  CloseFinishedAd();
  AnswerReviveOffer();
  ConfirmTip();
  if (bot_) bot_->Step();
}

// Ads that wait for the player once their countdown is over are closed as a
// player would, by the overlay's close button.
void HeadlessPlay::CloseFinishedAd() {
  const engine::AdOverlay ad = engine::AdNetwork::overlay();
  if (ad.isShowing && ad.finished) engine::AdNetwork::Close();
}

void HeadlessPlay::AnswerReviveOffer() {
  GameRevive* panel = GameRevive::instance;
  // Before its Start the panel is still up from the scene document, not offered.
  if (!panel || !panel->hasStarted() || !panel->isShown()) return;
  if (options_.revive == ReviveAnswer::Never || reviveUsed_) {
    if (panel->giveUpButton) panel->giveUpButton->Click();
    return;
  }
  if (engine::AdNetwork::overlay().isShowing) return;  // the video is playing
  const double now = engine::Time::realtimeSinceStartup;
  if (reviveAskedAt_ >= 0.0 && now - reviveAskedAt_ < kReviveRetrySeconds) return;
  if (reviveAttempts_ >= kReviveAttempts) {
    Log::Warning("kuvo: no rewarded video came for the revive; giving up");
    reviveUsed_ = true;
    return;
  }
  reviveAskedAt_ = now;
  ++reviveAttempts_;
  if (panel->ReviveButton) panel->ReviveButton->Click();
}

void HeadlessPlay::ConfirmTip() {
  // A tip on the result screen (a result that could not be saved) is for the
  // player to read; the bot leaves it up.
  if (GameOver::instance) return;
  engine::GameObject* ok = engine::GameObject::Find(kTipOkButton);
  if (!ok) return;
  if (GameManager::instance && GameManager::instance->reviveCount <= 0) reviveUsed_ = true;
  engine::UI::Click(ok);
}

void HeadlessPlay::CaptureResult() {
  GameOver* over = GameOver::instance;
  // The back button appears once the grade has been given and revealed.
  if (!over || !over->backButton || !over->backButton->gameObject()->activeInHierarchy()) return;
  ResultParameter r;
  r.songId = over->_SongId;
  r.playerLives = over->_PlayerLives;
  r.comboTotal = over->_ComboTotal;
  r.comboCount = over->_ComboCount;
  r.comboMax = over->_ComboMax;
  r.judgement = over->judgement;
  result_ = r;
  grade_ = over->resultType;
  storeError_ = over->storeError;
  finished_ = true;
}

bool HeadlessPlay::finished() const { return finished_; }

std::string HeadlessPlay::Summary() const {
  if (options_.tutorial) {
    if (!finished_) return "tutorial: not finished";
    return fmt::format("tutorial: finished GuidePlay={}", engine::PlayerPrefs::GetInt("GuidePlay", 0));
  }
  if (!result_ || !grade_) return fmt::format("result: song={} grade=none (not finished)", options_.songId);
  return fmt::format("result: song={} grade={} lives={} hits={}/{} maxCombo={}", result_->songId,
                     ResultTypeName(*grade_), result_->playerLives, result_->comboCount, result_->comboTotal,
                     result_->comboMax) +
         result_->judgement.LineFields();
}
