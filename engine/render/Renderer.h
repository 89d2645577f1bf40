// Renderer: the base of everything a camera draws. Disabled renderers and
// renderers of inactive objects are not drawn.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/render/Material.h"

namespace engine {

class Renderer : public Behaviour {
public:
  Material material;
  // Higher orders are drawn later (over lower ones) among transparent things.
  int sortingOrder = 0;

  bool isVisible() const { return isActiveAndEnabled(); }
};

}  // namespace engine
