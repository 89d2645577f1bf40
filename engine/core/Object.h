// Object: the base of everything that lives in a scene (game objects and
// their components). Destruction is deferred to the end of the frame; an
// ObjectRef to a destroyed object reads as none, which is how code that
// outlives a scene (callbacks, worker hand-overs) tells a dead target.
#pragma once
#include <memory>
#include <string>

namespace engine {

class Object;

// Shared between an object and the handles to it. `object` becomes null
// the moment the object is really destroyed.
struct ObjectLife {
  Object* object = nullptr;
  bool destroyPending = false;
  // Set while the destroy itself runs (OnDisable/OnDestroy callbacks), so a
  // callback that destroys the same object again is a no-op.
  bool destroying = false;
};

class Object {
public:
  Object();
  Object(const Object& other);  // a copy is a new object with the same name
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  std::string name;

  int GetInstanceID() const { return id_; }
  // True from creation until the deferred destroy has run.
  bool alive() const { return life_->object != nullptr; }
  bool destroyPending() const { return life_->destroyPending; }
  const std::shared_ptr<ObjectLife>& life() const { return life_; }

  // Deferred to the end of the current frame. Destroying a game object
  // destroys its children and components; destroying a component removes
  // just that component. Calling it twice is harmless.
  static void Destroy(Object* object);
  // Keeps a root game object (and its children) across scene loads.
  static void DontDestroyOnLoad(Object* object);

protected:
  // Called by the owner right before deletion, so handles read none even
  // while destructors of siblings still run.
  void MarkDead() { life_->object = nullptr; }
  friend class World;

private:
  std::shared_ptr<ObjectLife> life_;
  int id_;
};

// A handle that never dangles: it reads as none once its object is gone.
template <class T>
class ObjectRef {
public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  ObjectRef(T* object) : ptr_(object) {
    if (object) life_ = static_cast<const Object*>(object)->life();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ObjectRef(const ObjectRef<U>& other) : ObjectRef(static_cast<T*>(other.get())) {}

  T* get() const { return (life_ && life_->object) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() {
    life_.reset();
    ptr_ = nullptr;
  }

private:
  std::shared_ptr<ObjectLife> life_;
  T* ptr_ = nullptr;
};

}  // namespace engine
