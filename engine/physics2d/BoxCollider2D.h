// BoxCollider2D: a box of `size` (local units, scaled by the lossy scale)
// centred at the object's position plus `offset`.
#pragma once
#include "engine/physics2d/Collider2D.h"

namespace engine {

class BoxCollider2D : public Collider2D {
public:
  Vector2 size = Vector2::one();

  void SetSize(Vector2 value) { size = value; }
  Bounds2D bounds() const override;
};

}  // namespace engine
