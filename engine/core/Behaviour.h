// Behaviour: a component with a lifecycle and routines.
//
// Lifecycle contract (all on the main thread):
//   Awake      once, when the component first finds itself active in the
//              hierarchy (at AddComponent time if the object is active).
//   OnEnable   each time it becomes enabled and active in the hierarchy.
//   Start      once, before its first FixedUpdate or Update.
//   FixedUpdate/Update/LateUpdate   each step/frame while enabled and active.
//   OnDisable  each time it stops being enabled-and-active, and before OnDestroy.
//   OnDestroy  once, when the deferred destroy runs (only if Awake ran).
//   OnTriggerEnter2D/Exit2D  from the 2D physics step, to both objects.
//   OnApplicationPause/Quit  from the application.
// Frame order: input, fixed steps (FixedUpdate then triggers), Update,
// routines (next frame / seconds / until / async), LateUpdate, render,
// end-of-frame routines, deferred destroys, scene activation.
//
// Routines stop when their owner is destroyed or its game object is
// deactivated (disabling only the behaviour leaves them running).
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {

class Collider2D;

class Behaviour : public Component {
public:
  Behaviour() = default;
  Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}
  ~Behaviour() override;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
  virtual void OnTriggerExit2D(Collider2D* /*other*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const { return onEnableCalled_; }
  bool hasStarted() const { return started_; }

  // Runs the routine at once up to its first wait; it then resumes in the
  // frame phase its wait belongs to.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const RoutineHandle& handle);
  void StopAllCoroutines();

private:
  friend class World;
  friend class GameObject;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;
  bool destroyedCalled_ = false;
};

}  // namespace engine
