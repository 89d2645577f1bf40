/*
 * Ties colliders and bodies to the trigger pass and moves the bodies. Enabling lists an object
 * with Physics2D and disabling removes it. Each pass runs Step before it reads bounds, so the
 * boxes show the new positions.
 */
#include "engine/physics2d/Collider2D.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

Rigidbody2D* Collider2D::attachedRigidbody() const {
  GameObject* go = gameObject();
  return go ? go->GetComponentInParent<Rigidbody2D>() : nullptr;
}

void Collider2D::OnEnable() { Physics2D::AddCollider(this); }

void Collider2D::OnDisable() { Physics2D::RemoveCollider(this); }

Bounds2D BoxCollider2D::bounds() const {
  const Transform* t = transform();
  if (!t) return {};
  const Vector3 p = t->position();
  const Vector3 s = t->lossyScale();
  const Vector2 center{p.x + offset.x * s.x, p.y + offset.y * s.y};
  // Position 3, offset 1, size 2 and scale -2 give centre 1 and half 2, a span of -1 to 3. Without
  // fabs, min would exceed max.
  const Vector2 half{std::fabs(size.x * s.x) * 0.5f, std::fabs(size.y * s.y) * 0.5f};
  return {center - half, center + half};
}

Vector2 Rigidbody2D::position() const {
  const Transform* t = transform();
  if (!t) return {};
  const Vector3 p = t->position();
  return {p.x, p.y};
}

void Rigidbody2D::Step(float dt, Vector2 gravityAcceleration) {
  Transform* t = transform();
  if (!t) return;
  if (pendingMove_) {
    const Vector3 p = t->position();
    t->SetPosition(Vector3{pendingMove_->x, pendingMove_->y, p.z});
    pendingMove_.reset();
    // MovePosition replaces this step's motion, as a kinematic move does.
    return;
  }
  if (bodyType == RigidbodyType2D::Static) return;
  // Velocity changes before the move: from rest, gravity -9.81, scale 1 and dt 0.02 give -0.1962,
  // shifting y by about -0.0039.
  if (bodyType == RigidbodyType2D::Dynamic) velocity += gravityAcceleration * (gravityScale * dt);
  if (velocity.x != 0.0f || velocity.y != 0.0f) t->Translate(Vector3{velocity.x * dt, velocity.y * dt, 0.0f}, true);
}

void Rigidbody2D::OnEnable() { Physics2D::AddBody(this); }

void Rigidbody2D::OnDisable() { Physics2D::RemoveBody(this); }

}  // namespace engine
