// GameObject: a named, tagged node of a scene with a Transform and a list of
// components. Game objects are owned by the World; code holds raw pointers
// for the current frame and ObjectRef handles across frames.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace engine {

namespace detail {
// The component as a T, or null: what dynamic_cast answers, without its
// cost on the lookups' usual path. A cast that fails walks the component's
// whole class hierarchy comparing type names, and most components a lookup
// meets are not what it looks for. Whether a component type is a T, and
// where its T part lies, is the same for every object of that type, so it
// is worked out once per type. Main thread, as every scene object.
template <class T>
T* ComponentAs(Component* c) {
  struct Known {
    bool is = false;
    std::ptrdiff_t offset = 0;
  };
  static auto* known = new std::unordered_map<const std::type_info*, Known>();  // never destroyed: used until exit
  const std::type_info* type = &typeid(*c);
  if (auto it = known->find(type); it != known->end())
    return it->second.is ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + it->second.offset) : nullptr;
  T* t = dynamic_cast<T*>(c);
  Known k;
  k.is = t != nullptr;
  if (t) k.offset = reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c);
  known->emplace(type, k);
  return t;
}
}  // namespace detail

class GameObject : public Object {
public:
  // Creates an active, empty object at the root of the active scene.
  static GameObject* Create(std::string name = "GameObject");
  ~GameObject() override;

  std::string tag = "Untagged";
  int layer = 0;

  Transform* transform() const { return transform_; }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool value);
  bool CompareTag(const std::string& t) const { return tag == t; }
  // The scene this object belongs to (its root's scene).
  int sceneHandle() const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    if constexpr (std::is_copy_constructible_v<T>) {
      raw->cloner_ = [](const Component& c) -> Component* { return new T(static_cast<const T&>(c)); };
    }
    Attach(std::move(component));
    return raw;
  }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = detail::ComponentAs<T>(c.get()); t && !c->destroyPending()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = detail::ComponentAs<T>(c.get()); t && !c->destroyPending()) out.push_back(t);
    return out;
  }
  // Depth-first, this object first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->children())
      if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
      if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Used by instantiation: attaches a copied component, keeping its copier.
  void AttachCopy(std::unique_ptr<Component> component, Component::Cloner cloner);

  // An active object anywhere by name, or by "root/child" path.
  static GameObject* Find(std::string_view nameOrPath);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
  friend class World;
  friend class Transform;
  GameObject();
  void Attach(std::unique_ptr<Component> component);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_->children()) child->gameObject()->CollectInChildren<T>(out, includeInactive);
  }

  std::vector<std::unique_ptr<Component>> components_;
  Transform* transform_ = nullptr;
  bool activeSelf_ = true;
  int sceneHandle_ = 0;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}

// Copies a game object with its children and components. References held by
// the copied components that pointed inside the original hierarchy point at
// the copies. The copy is named "<name>(Clone)".
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool worldPositionStays = false);
GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
template <class T>
T* Instantiate(const T* originalComponent, Transform* parent = nullptr) {
  if (!originalComponent) return nullptr;
  GameObject* copy = Instantiate(originalComponent->gameObject(), parent);
  return copy ? copy->template GetComponent<T>() : nullptr;
}

// The first object named `name` below `root` (depth first, active or not),
// for panels whose layout nests a control at a depth the code need not know.
GameObject* FindDescendant(const GameObject* root, std::string_view name);

}  // namespace engine
