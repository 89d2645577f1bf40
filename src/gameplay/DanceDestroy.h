// DanceDestroy: destroys the object it sits on after a delay of unscaled
// time, first calling an optional action. The dancer uses it to swap its
// model: the action makes the new model, then the old one goes.
#pragma once
#include <functional>

#include "engine/core/Behaviour.h"

class DanceDestroy : public engine::Behaviour {
public:
  float _delayTime = 1.5f;
  bool toDoDestroy = false;
  float _time = 0.0f;
  std::function<void()> _endAciton;

  // Arms (or re-arms) the countdown; an empty `endAciton` keeps the one set before.
  void DoDestroy(float delayTime, std::function<void()> endAciton = {});
  void Update() override;
};
