// GamePause: the pause panel. Continue resumes the game; back leaves for the
// main menu without storing a result. The driver shows the panel by
// activating its object (Show()); hidden when the scene starts.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
}

class GamePause : public engine::Behaviour {
public:
  static inline GamePause* instance = nullptr;

  engine::ObjectRef<engine::Button> repalyButton;  // scene: the continue button
  engine::ObjectRef<engine::Button> backButton;    // scene

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void Show();
  void Hide();

  void OnReplayButtonClick();
  void OnBackButtonClick();

private:
  bool shown_ = false;  // a Show() that came before Start keeps the panel up
};
