// NodeObstacle: a figure's own reaction when its move is performed: an
// animation trigger on the figure's animator and a sound effect, both set
// in the figure's template.
#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "frontcommon/AudioManager.h"

namespace engine {
class Animator;
}

class NodeObstacle : public engine::Behaviour {
public:
  engine::ObjectRef<engine::Animator> at;  // own animator, taken at start
  bool isHaveAnimation = false;
  std::string animationName;
  SongEff songEff = SongEff::Jump;

  void Start() override;
  void OnObstacleTrigger();
};
