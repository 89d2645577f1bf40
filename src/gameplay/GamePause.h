// GamePause: the pause panel. Continue resumes the game; back leaves for the
// main menu without storing a result; settings opens the settings panel over
// it (the game stays paused; closing the settings shows the pause panel
// again); retry plays the same game again from its start. Leaving the
// tutorial here asks first and then counts it as seen, so it does not come
// back at the next start. The driver shows the panel by activating its object (Show());
// hidden from the moment it exists (never drawn at a game's start).
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
}
class SettingsPanel;

class GamePause : public engine::Behaviour {
public:
  static inline GamePause* instance = nullptr;

  engine::ObjectRef<engine::Button> repalyButton;    // scene: the continue button
  engine::ObjectRef<engine::Button> backButton;      // scene
  engine::ObjectRef<engine::Button> settingsButton;  // scene
  engine::ObjectRef<engine::Button> retryButton;     // scene: the same game again, from its start
  engine::ObjectRef<SettingsPanel> settingsPanel;    // scene, beside the pause panel

  void Awake() override;
  void OnDestroy() override;

  void Show();
  void Hide();

  void OnReplayButtonClick();
  void OnBackButtonClick();
  void OnSettingsButtonClick();
  void OnRetryButtonClick();

private:
  // Out to the main menu, no result stored.
  void LeaveForMenu();
  bool shown_ = false;  // a Show() that came before Awake keeps the panel up
};
