// SurvivingInstance: for components of which one instance lives across scene
// loads (a music player, a transition, a worker host). Every scene carries a
// copy so that any scene can be started first; the first copy to wake claims
// the shared slot and keeps `keep` (its object, or its root) across loads,
// and each later copy destroys its own object.
#pragma once
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace engine {

// Returns true when `self` is (now) the instance; false after destroying the
// object of a later copy.
template <class T>
bool ClaimSurvivingInstance(T*& slot, T* self, GameObject* keep) {
  if (slot && slot != self) {
    Object::Destroy(self->gameObject());
    return false;
  }
  slot = self;
  Object::DontDestroyOnLoad(keep);
  return true;
}

}  // namespace engine
