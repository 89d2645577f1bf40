// Graphic: a visible user-interface element. Only graphics with
// `raycastTarget` are hit by the pointer; a hit graphic blocks whatever lies
// beneath it, and its event goes to the nearest control at or above it.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class Graphic : public Behaviour {
public:
  Color color = Color::white();
  bool raycastTarget = true;
};

}  // namespace engine
