// World: owner of every live game object and the frame loop that drives
// them. There is one World per process; tests reset it between cases.
//
// Engine::Step(dt) runs one frame in this order:
//   clock, audio clock tick, input, fixed steps (Start of new behaviours,
//   FixedUpdate, fixed-step systems such as 2D triggers), Start, Update,
//   routines, animation systems, LateUpdate, render, end-of-frame routines,
//   deferred destroys, frame-end systems (settings flush), scene activation.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace engine {

// Points where engine modules plug into the frame without the core
// knowing them.
enum class FramePhase {
  FrameStart,   // after the clock, before input (audio clock)
  Input,        // build this frame's input state
  FixedStep,    // after FixedUpdate, once per fixed step (physics)
  AfterUpdate,  // after Update and routines (animators, tweens, particles)
  Render,       // after LateUpdate
  FrameEnd,     // after deferred destroys (settings flush)
};

class World {
public:
  static World& Get();

  // Destroys everything (OnDisable/OnDestroy run), clears systems' state
  // that hangs on objects, resets the clock. Systems stay registered.
  void Reset();

  GameObject* CreateGameObject(std::string name);
  void QueueDestroy(Object* object);
  void KeepAcrossLoads(Object* object);
  void DestroyImmediate(Object* object);

  // Runs one frame of `unscaledDt` seconds of host time.
  void Step(double unscaledDt);
  // Runs `frames` frames of a fixed dt.
  void StepFrames(int frames, double dt = 1.0 / 60.0);

  int AddSystem(FramePhase phase, std::function<void()> fn);
  void RemoveSystem(int id);

  // All live game objects, in creation order.
  std::vector<GameObject*> AllGameObjects() const;
  std::vector<GameObject*> RootObjects(int sceneHandle) const;

  // Batches object creation: components added while a batch is open get
  // Awake/OnEnable only when the outermost batch closes, after every object
  // and reference of the batch exists (instantiation, scene loading).
  void BeginBatch();
  void EndBatch();

  // Routines.
  RoutineHandle StartRoutine(Behaviour* owner, Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopRoutinesOf(const Behaviour* owner);

  // Lifecycle plumbing used by GameObject/Behaviour.
  void OnComponentAttached(Component* component);
  void RefreshActivation(GameObject* root);
  void Activate(Behaviour* b);    // Awake if needed, then OnEnable
  void Deactivate(Behaviour* b);  // OnDisable if enabled
  void NotifyApplicationPause(bool paused);
  void NotifyApplicationQuit();

  // Scene plumbing used by SceneManager.
  int activeSceneHandle() const { return activeScene_; }
  void SetActiveSceneHandle(int handle) { activeScene_ = handle; }
  void DestroySceneObjects(int sceneHandle);
  void SetPendingActivation(std::function<void()> activation) { pendingActivation_ = std::move(activation); }
  static constexpr int kDontDestroyScene = -1;

  // Called from RoutineState when a coroutine must be destroyed.
  bool inFrame() const { return inFrame_; }

private:
  World() = default;
  struct Impl;
  Impl& impl();
  void RunPendingStarts();
  void ResumeRoutines(bool endOfFrame);
  void ResumeOne(const std::shared_ptr<RoutineState>& state);
  void FlushDestroys();
  void DestroyNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void RunSystems(FramePhase phase);
  void UpdateActivation(GameObject* go, bool parentActive);

  std::unique_ptr<Impl> impl_;
  int activeScene_ = 0;
  bool inFrame_ = false;
  std::function<void()> pendingActivation_;
};

// Convenience: the World's frame loop.
struct Engine {
  static void Step(double unscaledDt) { World::Get().Step(unscaledDt); }
  static void StepFrames(int frames, double dt = 1.0 / 60.0) { World::Get().StepFrames(frames, dt); }
};

}  // namespace engine
