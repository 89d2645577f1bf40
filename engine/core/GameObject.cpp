/*
 * Implements lookup, activation and copying of game objects on top of the World, which creates the
 * objects and lists them for searches. A copy runs in two passes: CloneTree builds the new
 * hierarchy and records each original and its copy in a ReferenceMap, then Instantiate lets the
 * copied components re-target their references through that finished map. Objects and components
 * pending destruction are skipped both by the static searches and by copying.
 */
#include "engine/core/GameObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) { return World::Get().CreateGameObject(std::move(name)); }

void GameObject::Attach(std::unique_ptr<Component> component) {
  // The owner and name are set before the World is told, so its callback receives a component that
  // already knows its object. The raw pointer is taken before the move empties the unique_ptr.
  component->gameObject_ = this;
  component->name = name;
  Component* raw = component.get();
  components_.push_back(std::move(component));
  World::Get().OnComponentAttached(raw);
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (!t->gameObject()->activeSelf_) return false;
  return true;
}

// The handle is read from the root, so a child follows whatever scene its root is in, whatever its
// own field says.
int GameObject::sceneHandle() const { return transform_->root()->gameObject()->sceneHandle_; }

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  World::Get().RefreshActivation(this);
}

static GameObject* FindByPath(const World& world, std::string_view path) {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (GameObject* go : world.AllGameObjects()) {
    if (go->transform()->parent() || go->name != head || go->destroyPending()) continue;
    Transform* t = rest.empty() ? go->transform() : go->transform()->Find(rest);
    // An inactive match does not end the search, since another root with the same name may hold an
    // active one.
    if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
  }
  return nullptr;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
  World& world = World::Get();
  // A slash changes the meaning: "HUD" matches an object at any depth, while "/HUD" matches roots
  // alone.
  if (nameOrPath.find('/') != std::string_view::npos) {
    if (nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
    return FindByPath(world, nameOrPath);
  }
  for (GameObject* go : world.AllGameObjects())
    if (go->name == nameOrPath && !go->destroyPending() && go->activeInHierarchy()) return go;
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  for (GameObject* go : World::Get().AllGameObjects())
    if (go->tag == tag && !go->destroyPending() && go->activeInHierarchy()) return go;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* go : World::Get().AllGameObjects())
    if (go->tag == tag && !go->destroyPending() && go->activeInHierarchy()) out.push_back(go);
  return out;
}

// ---------------------------------------------------------------- instantiate

static GameObject* CloneTree(const GameObject* src, ReferenceMap& map, std::vector<Component*>& added) {
  World& world = World::Get();
  GameObject* go = world.CreateGameObject(src->name);
  go->tag = src->tag;
  go->layer = src->layer;
  if (!src->activeSelf()) go->SetActive(false);
  Transform* t = go->transform();
  t->localPosition = src->transform()->localPosition;
  t->localRotation = src->transform()->localRotation;
  t->localScale = src->transform()->localScale;
  // Both the object and its Transform are mapped, because a reference may hold either.
  map[src] = go;
  map[src->transform()] = t;
  for (const auto& c : src->components()) {
    if (c.get() == src->transform() || c->destroyPending()) continue;
    // AddComponent sets a cloner just for copy-constructible types. A component without one gets
    // no map entry either.
    if (!c->cloner()) {
      Log::Warning("Instantiate: a component of \"" + src->name + "\" cannot be copied and was left out");
      continue;
    }
    Component* copy = c->cloner()(*c);
    go->AttachCopy(std::unique_ptr<Component>(copy), c->cloner());
    map[c.get()] = copy;
    added.push_back(copy);
  }
  for (Transform* child : src->transform()->children()) {
    if (child->gameObject()->destroyPending()) continue;
    GameObject* childCopy = CloneTree(child->gameObject(), map, added);
    // The local pose copied above is already relative to the parent, so the world pose must not be
    // preserved here.
    childCopy->transform()->SetParent(t, false);
  }
  return go;
}

void GameObject::AttachCopy(std::unique_ptr<Component> component, Component::Cloner cloner) {
  // Without the cloner, a later Instantiate of this copy would leave the component out.
  component->cloner_ = cloner;
  Attach(std::move(component));
}

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
  if (!original || !original->alive()) {
    Log::Error("Instantiate: the object to copy is none");
    return nullptr;
  }
  World& world = World::Get();
  world.BeginBatch();
  ReferenceMap map;
  std::vector<Component*> added;
  GameObject* copy = CloneTree(original, map, added);
  copy->name = original->name + "(Clone)";
  // This waits until the whole tree is copied, because a component on the root may refer to a
  // child that is cloned after it.
  for (Component* c : added) c->RemapReferences(map);
  if (parent) copy->transform()->SetParent(parent, worldPositionStays);
  world.EndBatch();
  return copy;
}

GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
  // The pose is set after parenting, once the inner call has closed its batch.
  GameObject* copy = Instantiate(original, parent, false);
  if (copy) {
    copy->transform()->SetPosition(position);
    copy->transform()->SetRotation(rotation);
  }
  return copy;
}

GameObject* FindDescendant(const GameObject* root, std::string_view name) {
  if (!root) return nullptr;
  for (Transform* child : root->transform()->children()) {
    // A child's name is tested before its subtree, and the subtree before the next sibling: with
    // children A (holding X) and X, the X inside A is returned. The root itself is not tested.
    if (child->gameObject()->name == name) return child->gameObject();
    if (GameObject* found = FindDescendant(child->gameObject(), name)) return found;
  }
  return nullptr;
}

}  // namespace engine
