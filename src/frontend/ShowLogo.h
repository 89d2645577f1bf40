// ShowLogo: the title's animated logo. The first time it appears in the
// process it plays its skeletal animation "into" once and then "stand" in a
// loop; later appearances keep whatever pose the scene gives it.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class SkeletonGraphic;
}

class ShowLogo : public engine::Behaviour {
public:
  static inline bool isNewGame = true;
  engine::ObjectRef<engine::SkeletonGraphic> logoSG;

  void Start() override;
};
