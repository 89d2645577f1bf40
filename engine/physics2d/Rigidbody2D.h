// Rigidbody2D: marks an object (and the colliders under it) as a moving body
// for the trigger pass. There is no contact response: a body moves only by
// its velocity (dynamic bodies also fall with gravity) and by MovePosition.
#pragma once
#include <optional>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

// Numbered as scene documents write them: 0 dynamic, 1 kinematic, 2 static.
enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

// A Behaviour so that the pass knows its bodies: a body moves while it is
// enabled and its object is active.
class Rigidbody2D : public Behaviour {
public:
  RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
  // A body that is not simulated takes no part in contacts, nor do its colliders.
  bool simulated = true;
  float gravityScale = 1.0f;
  // World units per second, applied each fixed step (not to static bodies).
  Vector2 velocity;

  // World position of the body's object in x/y.
  Vector2 position() const;
  // Moves the body to `target` at the next fixed step, before contacts are compared.
  void MovePosition(Vector2 target) { pendingMove_ = target; }

  // Advances the body by one fixed step of `dt` seconds.
  void Step(float dt, Vector2 gravity);

  void OnEnable() override;
  void OnDisable() override;

private:
  std::optional<Vector2> pendingMove_;
};

}  // namespace engine
