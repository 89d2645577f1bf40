// TransitionScene: placed in a scene, plays the incoming half of the zoom
// transition each time it is shown - once the title entrance has run in
// this process (the very first scene of a process has no incoming half).
#pragma once
#include "engine/core/Behaviour.h"

class TransitionScene : public engine::Behaviour {
public:
  void OnEnable() override;
};
