// DieTrigger: a diagnostic marker that figure templates may carry where the
// dancer would crash if it were not performing a move; it only logs.
#pragma once
#include "engine/core/Behaviour.h"

namespace engine {
class Collider2D;
}

class DieTrigger : public engine::Behaviour {
public:
  void OnTriggerEnter2D(engine::Collider2D* other) override;
};
