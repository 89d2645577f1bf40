// GameRevive: the panel offered when the last life is gone. Revive asks for
// a rewarded video; the reward brings all lives back, and play continues
// once the player confirms the tip that follows. Give up ends the game as
// lost.
//
// The driver shows the panel by activating its object (Show()); hidden from
// the moment it exists. The buttons are ordinary engine::ui Buttons, so a
// headless driver answers the offer by clicking them by path (see
// content/Scenes/GameScene.scene.json: "Canvas/PanelRevive/ButtonRevive"
// and "Canvas/PanelRevive/ButtonGiveUp"; the tip's OK button is then
// "Canvas/TipsPanel(Clone)/OneButton/OKButton").
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class GameRevive : public engine::Behaviour {
public:
  static inline GameRevive* instance = nullptr;

  engine::ObjectRef<engine::Button> giveUpButton;  // scene
  engine::ObjectRef<engine::Button> ReviveButton;  // scene
  engine::ObjectRef<engine::Text> surplusText;     // scene, may be absent

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

  void Show();
  void Hide();
  bool isShown() const;

  void OnGiveUpButtonClick();
  void OnReviveButtonClick();

private:
  bool shown_ = false;  // a Show() that came before Awake keeps the panel up
};
