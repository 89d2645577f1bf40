#include "gameplay/GamePause.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Selectable.h"
#include "frontend/SettingsPanel.h"
#include "frontend/TransitionManager.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

void GamePause::Awake() {
  instance = this;
  if (repalyButton) repalyButton->onClick.AddListener([this] { OnReplayButtonClick(); });
  if (backButton) backButton->onClick.AddListener([this] { OnBackButtonClick(); });
  if (settingsButton) settingsButton->onClick.AddListener([this] { OnSettingsButtonClick(); });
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
  engine::Log::Info("  OnBackButtonClick ");
  engine::Time::timeScale = 1.0f;
  Global::isGameBack = true;
  TransitionManager::GoToScene("MainScene");
}

void GamePause::OnSettingsButtonClick() {
  if (settingsPanel) settingsPanel->Open();
}
