// PlayChoicePanel: the two buttons beside a song list that pick how the next
// song is played - the difficulty (Easy, Normal, Hard; each press moves to
// the next) and the rule set (Classic or Precise). A pick is the player's
// standing setting and also the launch state of the next game (Global), so
// the start button and a retry play what the buttons show. The same panel
// sits on the built-in song page and on the my-music page.
//
// Children: "ButtonDifficulty" and "ButtonRules", each with a Text child
// "Text". Texts come from the language files.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "state/Global.h"
#include "state/PlayChoice.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class PlayChoicePanel : public engine::Behaviour {
public:
  engine::ObjectRef<engine::Button> difficultyButton;
  engine::ObjectRef<engine::Button> rulesButton;

  void Awake() override;
  void OnEnable() override;

  void NextDifficulty();
  void ToggleRules();
  // The texts the buttons show now.
  std::string difficultyText() const;
  std::string rulesText() const;

  static std::string DifficultyText(Difficulty difficulty);
  static std::string RulesText(RuleSet rules);
  // The grade text of the song's best at the chosen difficulty and rules,
  // "None" (in the interface language) when it has none.
  static std::string BestText(GameMode mode, int songId);

private:
  void Refresh();
};
