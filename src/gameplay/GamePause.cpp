#include "gameplay/GamePause.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Selectable.h"
#include "frontcommon/SettingsPanel.h"
#include "frontcommon/Tip.h"
#include "frontcommon/TransitionManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameRetry.h"
#include "state/Global.h"

void GamePause::Awake() {
  instance = this;
  if (repalyButton) repalyButton->onClick.AddListener([this] { OnReplayButtonClick(); });
  if (backButton) backButton->onClick.AddListener([this] { OnBackButtonClick(); });
  if (settingsButton) settingsButton->onClick.AddListener([this] { OnSettingsButtonClick(); });
  if (retryButton) retryButton->onClick.AddListener([this] { OnRetryButtonClick(); });
  // Hidden from the moment it exists, not from its first Start: a panel under
  // a canvas that is shown later gets its Start only the frame after, and
  // would be drawn for that one frame; and its buttons work from its first
  // showing, before any Start.
  if (!shown_) Hide();
}

void GamePause::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void GamePause::Show() {
  // Set before the object is activated, because Start hides the panel if it finds the flag still
  // false.
  shown_ = true;
  gameObject()->SetActive(true);
}
void GamePause::Hide() {
  shown_ = false;
  gameObject()->SetActive(false);
}

void GamePause::OnReplayButtonClick() {
  Hide();
  if (GameManager::instance) GameManager::instance->ContinuePlay();
}

void GamePause::OnBackButtonClick() {
  if (Global::gameMode == GameMode::Guide && engine::PlayerPrefs::GetInt("GuidePlay", 0) == 0) {
    // Leaving the tutorial is skipping it: asked once, then it is seen and
    // the title's Start no longer leads into it.
    Tip tip;
    tip.Content =
        engine::Localization::Get("Guide/SkipAsk", "Skip the tutorial? It will not come back at the next start.");
    tip.Mode = 2;
    engine::ObjectRef<GamePause> self(this);
    tip.OnOKClick = [self] {
      engine::PlayerPrefs::SetInt("GuidePlay", 1);
      engine::Log::Info("tutorial skipped; counted as seen");
      if (self) self->LeaveForMenu();
    };
    tip.Show();
    return;
  }
  LeaveForMenu();
}

void GamePause::LeaveForMenu() {
  engine::Log::Info("  OnBackButtonClick ");
  engine::Time::timeScale = 1.0f;
  Global::isGameBack = true;
  TransitionManager::GoToScene("MainScene");
}

void GamePause::OnSettingsButtonClick() {
  if (settingsPanel) settingsPanel->Open();
}

void GamePause::OnRetryButtonClick() {
  // Paused it stays when the retry cannot be paid for (the stamina offer is up).
  GameRetry::Retry();
}
