// Progress: the per-cent label of the game scene. The session driver hands
// it the played fraction of the song every frame (0 when a game is reset);
// the revive panel reads `progressNum` to show what is left.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}

class Progress : public engine::Behaviour {
public:
  static inline Progress* instance = nullptr;

  int progressNum = 0;                      // truncated per cent
  engine::ObjectRef<engine::Text> numText;  // the first label among its children

  void Awake() override;
  void OnDestroy() override;

  // `persent` is a fraction from 0 to 1; the label shows the truncated per
  // cent followed by "%".
  void UpdateProgress(float persent);
};
