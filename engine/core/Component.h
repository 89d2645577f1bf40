// Component: a piece of behaviour or data attached to one GameObject.
// Components are created only through GameObject::AddComponent (or by
// instantiating a template); the game object owns them.
#pragma once
#include <string>
#include <unordered_map>

#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;
class Component;

// Old object -> its copy, filled while a hierarchy is instantiated, so that
// references inside the copied hierarchy point at the copies.
using ReferenceMap = std::unordered_map<const Object*, Object*>;

class Component : public Object {
public:
  Component() = default;
  Component(const Component& other) : Object(other) {}
  ~Component() override = default;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& tag() const;
  bool CompareTag(const std::string& tag) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;

  // Called after this component was copied as part of a hierarchy: point
  // references at the copies. The default re-targets every ObjectRef field
  // the type registered for serialisation.
  virtual void RemapReferences(const ReferenceMap& map);

  using Cloner = Component* (*)(const Component&);
  Cloner cloner() const { return cloner_; }

private:
  friend class GameObject;
  friend class World;
  GameObject* gameObject_ = nullptr;
  Cloner cloner_ = nullptr;
};

}  // namespace engine
