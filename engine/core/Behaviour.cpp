/*
 * Switches a behaviour on and off and passes its routines to the World, which runs them with the
 * behaviour as owner.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool value) {
  if (enabled_ == value) return;
  // Stored before the checks, so a behaviour on an inactive object keeps the setting though the
  // World is not called.
  enabled_ = value;
  GameObject* go = gameObject();
  if (!go || !alive() || destroyPending()) return;
  World& world = World::Get();
  if (value) {
    if (go->activeInHierarchy()) world.Activate(this);
  } else {
    world.Deactivate(this);
  }
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) { return World::Get().StartRoutine(this, std::move(routine)); }

void Behaviour::StopCoroutine(const RoutineHandle& handle) { World::Get().StopRoutine(handle); }

void Behaviour::StopAllCoroutines() { World::Get().StopRoutinesOf(this); }

}  // namespace engine
