// Collider2D: the shape a game object shows to the 2D trigger pass.
//
// Contact contract (see Physics2D.h for the pass itself):
//   - A collider takes part while it is enabled and its object is active in
//     the hierarchy (between its OnEnable and OnDisable).
//   - OnTriggerEnter2D(other) / OnTriggerExit2D(other) go to the enabled
//     behaviours of both objects (and of the body's object when the collider
//     sits on a child of its Rigidbody2D).
//   - Leaving the pass (disable, deactivate, destroy) ends every contact of
//     the collider at once: the other side hears the exit then, and so do the
//     collider's own behaviours unless their object is being destroyed.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class Rigidbody2D;

// World-space, axis-aligned box in x/y.
struct Bounds2D {
  Vector2 min;
  Vector2 max;
  Vector2 center() const { return (min + max) * 0.5f; }
  Vector2 size() const { return max - min; }
  // Open intervals: boxes that only touch along an edge do not overlap.
  bool Overlaps(const Bounds2D& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
  bool Contains(Vector2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class Collider2D : public Behaviour {
public:
  Collider2D() = default;
  Collider2D(const Collider2D& other) : Behaviour(other), offset(other.offset), isTrigger(other.isTrigger) {}
  ~Collider2D() override = default;

  // Local offset of the shape's centre, scaled by the object's lossy scale.
  Vector2 offset;
  bool isTrigger = false;

  // The shape in world space, as the trigger pass sees it.
  virtual Bounds2D bounds() const = 0;
  // The body this collider moves with: the nearest Rigidbody2D on its object
  // or a parent, or none.
  Rigidbody2D* attachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
