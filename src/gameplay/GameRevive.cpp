#include "gameplay/GameRevive.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/Progress.h"
#include "frontcommon/Tip.h"
#include "gameplay/GameManager.h"
#include "services/ADSDKManager.h"
#include "services/AnalyticsSDKManager.h"

void GameRevive::Awake() {
  instance = this;
  if (giveUpButton) giveUpButton->onClick.AddListener([this] { OnGiveUpButtonClick(); });
  if (ReviveButton) ReviveButton->onClick.AddListener([this] { OnReviveButtonClick(); });
  // Hidden from the moment it exists, not from its first Start: a panel under
  // a canvas that is shown later gets its Start only the frame after, and
  // would be drawn for that one frame; and its buttons work from its first
  // showing, before any Start.
  if (!shown_) Hide();
}

void GameRevive::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void GameRevive::OnEnable() {
  if (!surplusText) return;
  const int played = Progress::instance ? Progress::instance->progressNum : 0;
  // Shows the share of the song still to play: progress 37 gives "63%", and without a Progress
  // object it reads "100%".
  surplusText->text = fmt::format("{}%", 100 - played);
}

void GameRevive::Show() {
  shown_ = true;
  gameObject()->SetActive(true);
}
void GameRevive::Hide() {
  shown_ = false;
  gameObject()->SetActive(false);
}
// Asks the hierarchy rather than shown_, so a panel under an inactive parent counts as closed.
bool GameRevive::isShown() const { return gameObject()->activeInHierarchy(); }

void GameRevive::OnGiveUpButtonClick() {
  Hide();
  if (GameManager::instance) GameManager::instance->SetGameOver(true);
}

void GameRevive::OnReviveButtonClick() {
  TrackAttribution(AttributionSite::Revive);
  ShowADModel model;
  model.adType = ADType::RewardVedio;
  model.posId = ALLADPara::RewardADRevive;
  model.adListener.onAdClick = [] { engine::Log::Info("Video2 被点击"); };
  model.adListener.onAdDismissed = [] { engine::Log::Info("Video2 被关闭"); };
  model.adListener.onAdPresent = [] { engine::Log::Info("Video2 展示"); };
  model.adListener.onAdWillPresent = [] { engine::Log::Info("Video2 将要展示"); };
  // The callback holds this reference instead of a bare pointer, so it can notice that the panel
  // was destroyed while the video ran.
  engine::ObjectRef<GameRevive> self(this);
  model.adListener.onStimulateSuccess = [self] {
    engine::Log::Info("Video2 激励成功");
    // A reward that arrives after the player gave up revives nothing.
    if (!self || !self->isShown()) {
      engine::Log::Warning("GameRevive: reward arrived after the revive offer was closed; ignored");
      return;
    }
    // Closing first also means that a repeated reward fails the isShown test and cannot revive
    // twice.
    self->Hide();
    if (!GameManager::instance) return;
    GameManager::instance->SetGameRevive();
    Tip tip;
    tip.tipsName = TipsType::AdRevive;
    tip.Mode = 1;
    tip.OnOKClick = [] {
      // Looked up again at the click, as the game may have gone since the tip opened.
      if (GameManager::instance) GameManager::instance->ContinuePlay();
    };
    tip.Show();
  };
  ADSDKManager::instance().ExcuteFun(ExcuteADType::SHOWAD, model);
}
