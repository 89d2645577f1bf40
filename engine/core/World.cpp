/*
 * Owns the game objects, keeps a flat list of their behaviours and drives them through each frame.
 * Behaviours register on attaching and wake through Activate or at the end of a batch; Step then
 * runs fixed steps, Update, routines, LateUpdate, rendering, end-of-frame routines, queued
 * destroys, frame-end systems and last a pending scene activation. Callbacks may add, destroy or
 * stop things midway, so the passes lean on snapshots, life handles and index loops. A destroyed
 * behaviour leaves a null slot in the list, which Step closes up once its behaviour passes are
 * over.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/core/BackgroundWork.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

struct World::Impl {
  std::vector<std::unique_ptr<GameObject>> objects;  // creation order
  std::vector<Behaviour*> behaviours;                // registration order; null = removed
  // The life is taken when the destroy is queued: the object may be freed
  // before the flush (destroyed at once, or with its parent or its scene).
  struct QueuedDestroy {
    Object* object;
    std::shared_ptr<ObjectLife> life;
  };
  std::vector<QueuedDestroy> destroyQueue;
  // Finished routines stay listed until the next ResumeRoutines sweeps them out.
  std::vector<std::shared_ptr<RoutineState>> routines;
  struct System {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };
  std::vector<System> systems;
  int nextSystemId = 1;
  int batchDepth = 0;
  // Guarded references, since an object made in a batch may be destroyed before the batch ends.
  std::vector<ObjectRef<Component>> batchPending;
  // Game time not yet used up by fixed steps, carried from frame to frame.
  double fixedAccumulator = 0.0;
  bool behavioursDirty = false;
};

World& World::Get() {
  static World world;
  return world;
}

World::Impl& World::impl() {
  // Created on first use. The const queries test impl_ themselves and treat a missing one as an
  // empty world.
  if (!impl_) impl_ = std::make_unique<Impl>();
  return *impl_;
}

// ---------------------------------------------------------------- objects

GameObject* World::CreateGameObject(std::string name) {
  auto go = std::unique_ptr<GameObject>(new GameObject());
  go->name = std::move(name);
  go->sceneHandle_ = activeScene_;
  GameObject* raw = go.get();
  impl().objects.push_back(std::move(go));
  // Each object gets its transform here and DestroyComponentNow refuses to remove it, so the tree
  // walks use transform() without a null test.
  raw->transform_ = raw->AddComponent<Transform>();
  return raw;
}

std::vector<GameObject*> World::AllGameObjects() const {
  std::vector<GameObject*> out;
  if (!impl_) return out;
  out.reserve(impl_->objects.size());
  for (const auto& go : impl_->objects) out.push_back(go.get());
  return out;
}

std::vector<GameObject*> World::RootObjects(int sceneHandle) const {
  std::vector<GameObject*> out;
  if (!impl_) return out;
  // Only roots are matched by handle; children belong to whatever scene their root is in. The
  // result keeps creation order.
  for (const auto& go : impl_->objects)
    if (!go->transform()->parent() && go->sceneHandle_ == sceneHandle) out.push_back(go.get());
  return out;
}

// ---------------------------------------------------------------- components

void World::OnComponentAttached(Component* component) {
  auto* b = dynamic_cast<Behaviour*>(component);
  if (!b) return;
  // Registered even when inactive or in a batch; the passes skip it by its flags until it has been
  // enabled and started.
  impl().behaviours.push_back(b);
  if (impl().batchDepth > 0) {
    impl().batchPending.emplace_back(component);
    return;
  }
  if (b->gameObject()->activeInHierarchy()) Activate(b);
}

void World::Activate(Behaviour* b) {
  if (!b->alive() || b->destroyPending()) return;
  // Awake depends on the object being active, not on the behaviour being enabled, and runs once.
  // The flag is set before the call so that a nested activation can't run it again.
  if (!b->awoken_) {
    b->awoken_ = true;
    b->Awake();
  }
  // Awake may disable the behaviour, hide its object or queue a destroy, so everything is tested
  // afresh before OnEnable.
  if (!b->alive() || b->destroyPending()) return;
  if (b->enabled_ && !b->onEnableCalled_ && b->gameObject()->activeInHierarchy()) {
    b->onEnableCalled_ = true;
    b->OnEnable();
  }
}

void World::Deactivate(Behaviour* b) {
  // OnDisable answers an earlier OnEnable: a behaviour that was not enabled hears nothing.
  if (b->onEnableCalled_) {
    b->onEnableCalled_ = false;
    b->OnDisable();
  }
}

void World::UpdateActivation(GameObject* go, bool parentActive) {
  if (!go->alive()) return;
  bool active = parentActive && go->activeSelf_;
  // Snapshot: a callback may add components.
  std::vector<Behaviour*> behaviours;
  for (const auto& c : go->components_)
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours.push_back(b);
  ObjectRef<GameObject> self(go);
  for (Behaviour* b : behaviours) {
    ObjectRef<Behaviour> ref(b);
    if (!ref || b->destroyPending()) continue;
    if (active) {
      Activate(b);
    } else {
      Deactivate(b);
      // Hiding an object ends its routines for good; showing it again does not resume them.
      if (ref) StopRoutinesOf(b);
    }
  }
  if (!self) return;
  // Copied after the callbacks, so children they added are visited too, and list changes further
  // down don't disturb the loop.
  std::vector<Transform*> children = go->transform_->children();
  for (Transform* child : children) UpdateActivation(child->gameObject(), active);
}

void World::RefreshActivation(GameObject* go) {
  if (impl().batchDepth > 0) return;  // EndBatch settles it
  Transform* parent = go->transform()->parent();
  UpdateActivation(go, parent ? parent->gameObject()->activeInHierarchy() : true);
}

void World::BeginBatch() { ++impl().batchDepth; }

void World::EndBatch() {
  Impl& im = impl();
  // An end without a begin is ignored, and of nested batches only the outermost wakes anything.
  if (im.batchDepth == 0) return;
  if (--im.batchDepth > 0) return;
  std::vector<ObjectRef<Component>> pending;
  // Swapped out first, so a batch begun by one of the callbacks below collects into a list of its
  // own.
  pending.swap(im.batchPending);
  // Every behaviour of the batch wakes before any is enabled, so an OnEnable
  // that hides another object of the batch (a transition hiding the canvas)
  // does not keep that object's behaviours from waking with the rest.
  for (auto& ref : pending) {
    // The plain cast holds because OnComponentAttached puts nothing but behaviours into the
    // pending list.
    auto* b = static_cast<Behaviour*>(ref.get());
    if (!b || !b->alive() || b->destroyPending() || b->awoken_ || !b->gameObject()->activeInHierarchy()) continue;
    b->awoken_ = true;
    b->Awake();
  }
  for (auto& ref : pending) {
    Component* c = ref.get();
    if (!c) continue;
    auto* b = static_cast<Behaviour*>(c);
    // Activate skips Awake for those woken above and goes on to OnEnable. A behaviour whose object
    // was shown only by another's Awake still gets both here.
    if (b->gameObject()->activeInHierarchy()) Activate(b);
  }
}

// ---------------------------------------------------------------- destroy

void World::QueueDestroy(Object* object) {
  // Queuing the same object twice does no harm: the flush skips an entry whose life has lost its
  // object.
  if (object) impl().destroyQueue.push_back({object, object->life()});
}

void World::KeepAcrossLoads(Object* object) {
  GameObject* go = dynamic_cast<GameObject*>(object);
  if (!go) {
    if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
  }
  if (!go) return;
  if (go->transform()->parent()) {
    Log::Warning("DontDestroyOnLoad only works for root objects: \"" + go->name + "\" keeps its root instead");
    go = go->transform()->root()->gameObject();
  }
  // This handle matches no loaded scene, so DestroySceneObjects passes the object by when the old
  // scene goes.
  go->sceneHandle_ = kDontDestroyScene;
}

void World::DestroyImmediate(Object* object) {
  // An object whose destroy is already running (a callback of that destroy
  // asking again) is left to the destroy in progress.
  if (!object || !object->alive() || object->life()->destroying) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    DestroyNow(go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    DestroyComponentNow(c);
  }
}

static void CollectTree(GameObject* go, std::vector<GameObject*>& out) {
  out.push_back(go);
  for (Transform* child : go->transform()->children()) CollectTree(child->gameObject(), out);
}

namespace {
// Longer than any folder scan or song analysis takes; a stuck worker holds a
// scripted run no longer than this per frame.
constexpr double kBackgroundWaitSeconds = 120.0;
// A behaviour of a dying tree, with the handle that tells whether an
// earlier callback has freed it meanwhile.
struct DyingBehaviour {
  Behaviour* behaviour;
  std::shared_ptr<ObjectLife> life;
};
}  // namespace

// Callbacks run during a destroy may destroy, add or re-parent objects, so
// every pass works from snapshots and checks each object's life before
// touching it; the tree is collected again before the memory goes.
void World::DestroyNow(GameObject* root) {
  if (!root->alive() || root->life()->destroying) return;
  // The shared life outlasts the object, so it can still be asked after a callback has freed the
  // root.
  const std::shared_ptr<ObjectLife> rootLife = root->life();
  std::vector<GameObject*> tree;
  CollectTree(root, tree);
  std::vector<std::shared_ptr<ObjectLife>> treeLives;
  std::vector<DyingBehaviour> behaviours;
  for (GameObject* go : tree) {
    treeLives.push_back(go->life());
    // The whole tree is marked before any callback runs. A callback that destroys another member
    // returns at once, and Activate won't wake anything in it.
    go->life()->destroyPending = true;
    go->life()->destroying = true;
    for (const auto& c : go->components_) {
      c->life()->destroyPending = true;
      c->life()->destroying = true;
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours.push_back({b, b->life()});
    }
  }
  // Every behaviour of the tree first stops, then is told it is destroyed.
  for (const DyingBehaviour& d : behaviours) {
    if (!d.life->object) continue;
    Deactivate(d.behaviour);
    if (d.life->object) StopRoutinesOf(d.behaviour);
  }
  for (const DyingBehaviour& d : behaviours) {
    Behaviour* b = d.behaviour;
    // A behaviour that never woke gets no OnDestroy.
    if (d.life->object && b->awoken_ && !b->destroyedCalled_) {
      b->destroyedCalled_ = true;
      b->OnDestroy();
    }
  }
  // A callback may have destroyed an ancestor, which took this whole tree along.
  if (!rootLife->object) return;

  // Whatever hangs below the root now (children added by the callbacks
  // included) goes with it; objects a callback moved out go too, since
  // they were told they are destroyed.
  std::vector<GameObject*> dying;
  std::unordered_set<const GameObject*> dyingSet;
  auto collect = [&](auto& self, GameObject* go) -> void {
    // The set stops the walk at objects already collected, since the root's tree and the first
    // snapshot mostly overlap.
    if (!dyingSet.insert(go).second) return;
    dying.push_back(go);
    for (Transform* child : go->transform()->children()) self(self, child->gameObject());
  };
  collect(collect, root);
  for (size_t i = 0; i < tree.size(); ++i)
    if (treeLives[i]->object) collect(collect, tree[i]);
  for (GameObject* go : dying) {
    Transform* t = go->transform();
    // Only links to surviving parents are cut, so that they keep no pointer to freed memory. Links
    // inside the dying set go with both of their ends.
    if (Transform* parent = t->parent(); parent && !dyingSet.count(parent->gameObject())) {
      auto& siblings = parent->children_;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), t), siblings.end());
      t->parent_ = nullptr;
    }
  }
  Impl& im = impl();
  for (GameObject* go : dying) {
    for (const auto& c : go->components_) {
      c->MarkDead();
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        // The slot is nulled, not erased: this may run inside ForEachLive or RunPendingStarts,
        // where moving later entries down would make the index skip one.
        std::replace(im.behaviours.begin(), im.behaviours.end(), b, static_cast<Behaviour*>(nullptr));
        im.behavioursDirty = true;
      }
    }
    go->MarkDead();
  }
  auto isDead = [](const std::unique_ptr<GameObject>& go) { return go && !go->alive(); };
  // Children die with their root; their unique_ptrs go in one sweep.
  std::vector<std::unique_ptr<GameObject>> graveyard;
  // Ownership moves out and the list is closed up before anything is freed, so the destructors run
  // against a list without gaps.
  for (auto& go : im.objects)
    if (isDead(go)) graveyard.push_back(std::move(go));
  im.objects.erase(std::remove(im.objects.begin(), im.objects.end(), nullptr), im.objects.end());
  graveyard.clear();
}

void World::DestroyComponentNow(Component* c) {
  if (!c->alive() || c->life()->destroying) return;
  GameObject* go = c->gameObject();
  // The rest of the engine counts on each object having a transform.
  if (go && c == go->transform()) {
    Log::Error("Destroy: a Transform cannot be removed; destroy its game object instead");
    return;
  }
  const std::shared_ptr<ObjectLife> life = c->life();
  life->destroyPending = true;
  life->destroying = true;
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    // Same order as for a whole tree: disable, stop routines, OnDestroy. The life is asked after
    // each callback, since any of them may free the component.
    Deactivate(b);
    if (life->object) StopRoutinesOf(b);
    if (life->object && b->awoken_ && !b->destroyedCalled_) {
      b->destroyedCalled_ = true;
      b->OnDestroy();
    }
    // A callback that destroyed the whole object took this component along.
    if (!life->object) return;
    std::replace(impl().behaviours.begin(), impl().behaviours.end(), b, static_cast<Behaviour*>(nullptr));
    impl().behavioursDirty = true;
  }
  // Marked dead while the memory is still there; the erase below frees the component, and c must
  // not be used after it.
  c->MarkDead();
  if (go) {
    auto& list = go->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
  }
}

void World::FlushDestroys() {
  Impl& im = impl();
  // OnDestroy may destroy more; bounded so a cycle cannot hang the frame.
  for (int round = 0; round < 64 && !im.destroyQueue.empty(); ++round) {
    // Destroys queued by these callbacks land in the emptied queue and run in the next round. What
    // is left after 64 rounds waits for the next flush.
    std::vector<Impl::QueuedDestroy> queue;
    queue.swap(im.destroyQueue);
    for (const Impl::QueuedDestroy& entry : queue) {
      if (!entry.life->object) continue;
      DestroyImmediate(entry.object);
    }
  }
}

void World::DestroySceneObjects(int sceneHandle) {
  // An OnDestroy may free another root at once, hence handles.
  std::vector<ObjectRef<GameObject>> roots;
  for (GameObject* go : RootObjects(sceneHandle)) roots.emplace_back(go);
  for (auto& root : roots)
    if (GameObject* go = root.get()) DestroyNow(go);
}

// ---------------------------------------------------------------- routines

RoutineHandle World::StartRoutine(Behaviour* owner, Routine routine) {
  if (!routine) return {};
  if (!owner || !owner->alive() || !owner->gameObject() || !owner->gameObject()->activeInHierarchy()) {
    Log::Error("Coroutine couldn't be started because the game object" +
               std::string(owner && owner->gameObject() ? " '" + owner->gameObject()->name + "'" : "") +
               " is inactive!");
    return {};
  }
  auto state = std::make_shared<RoutineState>();
  // The state now owns the coroutine frame; ResumeOne or StopRoutine destroys it.
  state->handle = routine.release();
  state->handle.promise().state = state.get();
  // The life tells whether the owner still exists; the raw pointer is only compared, to find the
  // routines of one behaviour.
  state->owner = owner->life();
  state->ownerBehaviour = owner;
  impl().routines.push_back(state);
  // The routine runs at once, inside this call, up to its first wait. The handle returned may
  // therefore already be done.
  ResumeOne(state);
  return RoutineHandle(state);
}

void World::ResumeOne(const std::shared_ptr<RoutineState>& state) {
  // Resuming a coroutine that is running or finished is undefined, so a nested call stops here.
  if (state->done || state->stopped || state->running || !state->handle) return;
  state->running = true;
  // The old wait is cleared before resuming, so what stands afterwards was asked for by this run.
  // A wait of None is ready again in a later frame.
  state->wait = WaitKind::None;
  state->predicate = nullptr;
  state->operation.reset();
  state->child.reset();
  state->handle.resume();
  state->running = false;
  if (state->handle.done()) {
    // An exception ends this routine only; it is logged and the other routines and the frame go
    // on.
    if (auto error = state->handle.promise().error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        Log::Error(std::string("A routine stopped on an error: ") + e.what());
      } catch (...) {
        Log::Error("A routine stopped on an unknown error");
      }
    }
    state->done = true;
  }
  // Also catches a routine that was stopped while running: its frame can be destroyed only now
  // that control has come back from it.
  if (state->done || state->stopped) {
    state->done = true;
    state->handle.destroy();
    state->handle = nullptr;
  }
}

void World::StopRoutine(const RoutineHandle& handle) {
  auto state = handle.state();
  if (!state || state->done) return;
  state->stopped = true;
  // A routine stopping itself is still executing inside its frame, so only the flag is set and
  // ResumeOne does the rest.
  if (!state->running) {
    state->done = true;
    if (state->handle) {
      state->handle.destroy();
      state->handle = nullptr;
    }
  }
}

void World::StopRoutinesOf(const Behaviour* owner) {
  if (!impl_) return;
  // Destroying a frame runs the destructors of its locals, which may touch the routine list, hence
  // the copy.
  std::vector<std::shared_ptr<RoutineState>> snapshot = impl_->routines;
  for (auto& s : snapshot)
    if (s->ownerBehaviour == owner && !s->done) StopRoutine(RoutineHandle(s));
}

void World::ResumeRoutines(bool endOfFrame) {
  Impl& im = impl();
  // Routines started during the pass have already had their first run and are not in this copy.
  std::vector<std::shared_ptr<RoutineState>> snapshot = im.routines;
  const int frame = Time::frameCount;
  for (auto& s : snapshot) {
    if (s->done || s->stopped || s->running) continue;
    // The owner is gone without its routines having been stopped, so they end here.
    if (!s->owner || !s->owner->object) {
      StopRoutine(RoutineHandle(s));
      continue;
    }
    bool ready = false;
    if (endOfFrame) {
      // No frame test here: a routine that asks for the end of the frame during Update goes on in
      // that same frame.
      ready = s->wait == WaitKind::EndOfFrame;
    } else if (frame > s->waitFrame) {
      // A wait with waitFrame 7 is first looked at in frame 8, so even one that is already met,
      // such as zero seconds, costs a frame.
      switch (s->wait) {
        case WaitKind::None:
        case WaitKind::NextFrame:
          ready = true;
          break;
        case WaitKind::Seconds:
          ready = static_cast<double>(Time::time) >= s->waitUntil;
          break;
        case WaitKind::RealSeconds:
          ready = Time::realtimeSinceStartup >= s->waitUntil;
          break;
        case WaitKind::Until:
          // A missing predicate, operation or child counts as met, so the routine can't hang on
          // it.
          ready = !s->predicate || s->predicate();
          break;
        case WaitKind::Operation:
          ready = !s->operation || s->operation->isDone;
          break;
        case WaitKind::Routine:
          ready = !s->child || s->child->done;
          break;
        case WaitKind::EndOfFrame:
          ready = false;
          break;
      }
    }
    if (ready) ResumeOne(s);
  }
  // Removed after the loop, in one sweep, since resuming a routine may append new ones to this
  // list.
  im.routines.erase(std::remove_if(im.routines.begin(), im.routines.end(),
                                   [](const std::shared_ptr<RoutineState>& s) { return s->done; }),
                    im.routines.end());
}

// ---------------------------------------------------------------- frame

int World::AddSystem(FramePhase phase, std::function<void()> fn) {
  int id = impl().nextSystemId++;
  impl().systems.push_back({id, phase, std::move(fn)});
  return id;
}

void World::RemoveSystem(int id) {
  auto& s = impl().systems;
  s.erase(std::remove_if(s.begin(), s.end(), [&](const Impl::System& x) { return x.id == id; }), s.end());
}

void World::RunSystems(FramePhase phase) {
  // The copy keeps a system's function alive while it removes itself, as the background scene load
  // does. A system removed by another in this pass still runs; one added waits for the next call.
  std::vector<Impl::System> systems = impl().systems;
  for (auto& s : systems)
    if (s.phase == phase) s.fn();
}

void World::RunPendingStarts() {
  Impl& im = impl();
  // The size is read anew on each turn, so behaviours that a Start creates and enables are started
  // in this pass too. An index survives the list growing; an iterator would not.
  for (size_t i = 0; i < im.behaviours.size(); ++i) {
    Behaviour* b = im.behaviours[i];
    // A behaviour not yet enabled keeps its Start for the first pass after its OnEnable.
    if (!b || b->started_ || !b->onEnableCalled_) continue;
    b->started_ = true;
    b->Start();
  }
}

template <class Fn>
static void ForEachLive(std::vector<Behaviour*>& list, Fn fn) {
  const size_t count = list.size();  // behaviours added during the pass wait for the next one
  // The second bound covers a callback that empties the list through Reset.
  for (size_t i = 0; i < count && i < list.size(); ++i) {
    Behaviour* b = list[i];
    if (b && b->isActiveAndEnabled() && b->hasStarted() && !b->destroyPending()) fn(b);
  }
}

void World::Step(double unscaledDt) {
  Impl& im = impl();
  // A run that must repeat exactly sees background results in the frame
  // after the one that asked for them (see BackgroundWork).
  if (!BackgroundWork::WaitBeforeFrame(kBackgroundWaitSeconds))
    Log::Warning(fmt::format("frame clock: background work still running after {} s; the frame goes on without it",
                             kBackgroundWaitSeconds));
  inFrame_ = true;
  if (unscaledDt < 0) unscaledDt = 0;
  Time::frameCount += 1;
  Time::unscaledDeltaTime = static_cast<float>(unscaledDt);
  Time::unscaledTime += static_cast<float>(unscaledDt);
  Time::realtimeSinceStartup += unscaledDt;
  // The stall is cut before scaling: one second at timeScale 2 gives 1/3 * 2, about 0.67 s. The
  // unscaled clocks above take the full second.
  const float scaled = std::min(static_cast<float>(unscaledDt), Time::maximumDeltaTime) * Time::timeScale;
  Time::deltaTime = scaled;
  Time::time += scaled;

  RunSystems(FramePhase::FrameStart);
  RunSystems(FramePhase::Input);

  im.fixedAccumulator += scaled;
  const double fixed = Time::fixedDeltaTime;
  int steps = 0;
  // With the default values 0.333 / 0.02 is 16.7, rounded up to 17, plus one for time carried
  // over: at most 18 steps a frame.
  const int maxSteps = static_cast<int>(std::ceil(Time::maximumDeltaTime / Time::fixedDeltaTime)) + 1;
  // A scaled frame of 0.05 s runs two steps of 0.02 and carries 0.01 over. The small tolerance
  // counts a sum that rounding left just short as a full step.
  while (fixed > 0 && im.fixedAccumulator + 1e-7 >= fixed && steps < maxSteps) {
    Time::inFixedTimeStep = true;
    Time::deltaTime = static_cast<float>(fixed);
    // Start comes before a behaviour's first FixedUpdate, and again below before its first Update.
    RunPendingStarts();
    ForEachLive(im.behaviours, [](Behaviour* b) { b->FixedUpdate(); });
    RunSystems(FramePhase::FixedStep);
    Time::fixedTime += static_cast<float>(fixed);
    im.fixedAccumulator -= fixed;
    ++steps;
  }
  // At the step limit the backlog is dropped down to one step at most. At timeScale 2 a stall asks
  // for 33 steps, 18 run, and the remaining 0.31 s becomes 0.02, so slow frames don't pile up
  // work.
  if (steps == maxSteps) im.fixedAccumulator = std::min(im.fixedAccumulator, fixed);
  Time::inFixedTimeStep = false;
  // The fixed steps overwrote deltaTime; Update and what follows need the frame's own value.
  Time::deltaTime = scaled;

  RunPendingStarts();
  ForEachLive(im.behaviours, [](Behaviour* b) { b->Update(); });
  ResumeRoutines(false);
  RunSystems(FramePhase::AfterUpdate);
  ForEachLive(im.behaviours, [](Behaviour* b) { b->LateUpdate(); });
  RunSystems(FramePhase::Render);
  ResumeRoutines(true);
  // Objects queued during the frame live through rendering and go before the frame-end systems
  // run.
  FlushDestroys();
  // The behaviour passes of this frame are over, so entries can move without upsetting an index.
  if (im.behavioursDirty) {
    im.behaviours.erase(std::remove(im.behaviours.begin(), im.behaviours.end(), nullptr), im.behaviours.end());
    im.behavioursDirty = false;
  }
  RunSystems(FramePhase::FrameEnd);
  // Checked after the frame-end systems, so a background load that sets its activation there
  // switches scenes in the same frame.
  if (pendingActivation_) {
    auto activation = std::move(pendingActivation_);
    // A moved-from std::function has no defined content. Clearing it before the call also leaves
    // the slot free for a request stored by the activation itself.
    pendingActivation_ = nullptr;
    activation();
  }
  inFrame_ = false;
}

void World::StepFrames(int frames, double dt) {
  for (int i = 0; i < frames; ++i) Step(dt);
}

void World::NotifyApplicationPause(bool paused) {
  std::vector<Behaviour*> list = impl().behaviours;
  // Disabled behaviours are told as well; those that have not woken are not.
  for (Behaviour* b : list)
    if (b && b->alive() && b->awoken_) b->OnApplicationPause(paused);
}

void World::NotifyApplicationQuit() {
  std::vector<Behaviour*> list = impl().behaviours;
  for (Behaviour* b : list)
    if (b && b->alive() && b->awoken_) b->OnApplicationQuit();
}

void World::Reset() {
  Impl& im = impl();
  // Destroying a root frees its children, so the pass walks handles, not
  // raw pointers; OnDestroy may create objects, hence the bounded repeat.
  for (int round = 0; round < 64 && !im.objects.empty(); ++round) {
    std::vector<ObjectRef<GameObject>> roots;
    // Roots of all scenes are taken, those kept across loads included.
    for (const auto& go : im.objects)
      if (!go->transform()->parent()) roots.emplace_back(go.get());
    for (auto& root : roots)
      if (GameObject* go = root.get()) DestroyNow(go);
  }
  // Cleared only now, since the OnDestroy callbacks above may have queued destroys and started
  // routines.
  im.destroyQueue.clear();
  for (auto& s : im.routines) StopRoutine(RoutineHandle(s));
  im.routines.clear();
  im.behaviours.clear();
  im.batchDepth = 0;
  im.batchPending.clear();
  im.fixedAccumulator = 0;
  im.behavioursDirty = false;
  // A scene load still waiting is dropped with the old world. The systems stay registered; their
  // owners remove them, as SceneManager::Reset does for its loads.
  pendingActivation_ = nullptr;
  activeScene_ = 0;
  Time::Reset();
}

}  // namespace engine
