/*
 * Gives each object its own id and a life record shared with its handles, and turns Destroy into a
 * request queued with the World. The atomic counter keeps ids distinct across threads.
 */
#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/World.h"

namespace engine {

namespace {
std::atomic<int> g_nextId{1};
}

Object::Object() : life_(std::make_shared<ObjectLife>()), id_(g_nextId.fetch_add(1)) { life_->object = this; }

Object::Object(const Object& other)
    : name(other.name), life_(std::make_shared<ObjectLife>()), id_(g_nextId.fetch_add(1)) {
  life_->object = this;
}

// Handles may keep the record longer than the object exists, so it has to be cleared here.
Object::~Object() { life_->object = nullptr; }

void Object::Destroy(Object* object) {
  if (!object || !object->alive() || object->destroyPending()) return;
  object->life_->destroyPending = true;
  World::Get().QueueDestroy(object);
}

void Object::DontDestroyOnLoad(Object* object) { World::Get().KeepAcrossLoads(object); }

}  // namespace engine
