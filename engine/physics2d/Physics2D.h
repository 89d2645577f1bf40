// Physics2D: the fixed-step trigger pass.
//
// Once per fixed step (after every FixedUpdate): bodies advance, the world
// boxes of all taking-part colliders are swept along x, and the overlapping
// pairs that qualify (at least one trigger, at least one Rigidbody2D among
// the two objects, not both on the same body) are compared with the previous
// step. Exits are reported first, then enters; each group is ordered along x
// (by the later-starting box of the pair), so a body running right meets
// things in the order it reaches them. Handlers may disable or destroy
// anything; pairs whose colliders have stopped taking part are not reported.
#pragma once
#include "engine/core/Math.h"

namespace engine {

class Collider2D;
class Rigidbody2D;

class Physics2D {
public:
  // Registers the component types and plugs the pass into the fixed step.
  static void Install();

  static inline Vector2 gravity{0.0f, -9.81f};

  // Whether the two colliders are in contact as of the last step.
  static bool IsTouching(const Collider2D* a, const Collider2D* b);
  // Contacts as of the last step (for tools and tests).
  static int contactCount();
  // Runs one pass now (the fixed step does this; tests may call it directly).
  static void Simulate();

  // Collider2D plumbing.
  static void AddCollider(Collider2D* collider);
  static void RemoveCollider(Collider2D* collider);
  static void AddBody(Rigidbody2D* body);
  static void RemoveBody(Rigidbody2D* body);
};

}  // namespace engine
