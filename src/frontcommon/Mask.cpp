/*
 * Puts an overlay, copied from a template, under a canvas and takes it away again, either step
 * optionally after a delay. Create finds the parent and reaches CreateOverlay directly or through
 * a coroutine; Destroy undoes it. The coroutines run on a component of the parent, so Status and
 * the object references are checked again after a wait.
 */
#include "frontcommon/Mask.h"

#include "engine/assets/Prefab.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

void Mask::Create() {
  Status = MaskStatus::Create;
  if (!Transform) Transform = engine::ObjectRef<engine::Transform>(engine::Canvas::FindSceneCanvasRoot());
  if (!Transform) {
    engine::Log::Error("Mask: the scene has no root object named like \"Canvas\"; no overlay");
    return;
  }
  TransformRunner = engine::ObjectRef<engine::Behaviour>(Transform->gameObject()->GetComponent<engine::Behaviour>());
  if (CreateDelay > 0.0f) {
    if (!TransformRunner) {
      engine::Log::Error("Mask: the parent has no component to run the delay on; no overlay");
      return;
    }
    // The shared pointer passed in is held by the coroutine, so the Mask outlasts the wait even if
    // its owner lets go.
    TransformRunner->StartCoroutine(DelayedCreate(weak_from_this().lock(), CreateDelay));
  } else {
    CreateOverlay();
  }
}

engine::Routine Mask::DelayedCreate(std::shared_ptr<Mask> /*keep*/, float delay) {
  co_await engine::Seconds{delay};
  // A Destroy during the wait has changed Status, and then no overlay is made.
  if (Status == MaskStatus::Create) CreateOverlay();
}

void Mask::CreateOverlay() {
  if (!OverlayTemplate) {
    engine::Log::Error("Mask: no overlay template; no overlay");
    return;
  }
  if (!Transform) return;  // the parent went with its scene
  engine::GameObject* overlay = engine::Instantiate(OverlayTemplate, Transform.get());
  if (!overlay) return;
  _instance = engine::ObjectRef<engine::GameObject>(overlay);
  if (Color) {
    if (auto* image = overlay->GetComponent<engine::Image>()) image->color = *Color;
  }
  if (Mode == 1 && overlay->transform()->childCount() > 0) {
    Skeleton = engine::ObjectRef<engine::GameObject>(overlay->transform()->GetChild(0)->gameObject());
    Skeleton->SetActive(SkeletonEnable);
  }
  if (Timeout > 0.0f && TransformRunner)
    TimeoutRoutine = TransformRunner->StartCoroutine(WaitTimeout(weak_from_this().lock(), Timeout));
}

engine::Routine Mask::WaitTimeout(std::shared_ptr<Mask> /*keep*/, float timeout) {
  co_await engine::Seconds{timeout};
  // Cleared before the callback, so a Destroy called from OnTimeout does not stop the coroutine it
  // is running in.
  TimeoutRoutine = engine::RoutineHandle{};
  if (OnTimeout) OnTimeout();
}

// Works from its parameters alone, because Destroy resets _instance right after starting it and
// nothing here keeps the Mask alive.
engine::Routine Mask::DelayedRemove(engine::ObjectRef<engine::GameObject> overlay, float delay) {
  co_await engine::Seconds{delay};
  if (overlay) engine::Object::Destroy(overlay.get());
}

void Mask::Destroy() {
  Status = MaskStatus::Destroy;
  // With no overlay yet, the Status set above is what cancels a delayed creation.
  if (!_instance) return;
  if (TimeoutRoutine && TransformRunner) TransformRunner->StopCoroutine(TimeoutRoutine);
  TimeoutRoutine = engine::RoutineHandle{};
  if (DestroyDelay > 0.0f && TransformRunner) {
    TransformRunner->StartCoroutine(DelayedRemove(_instance, DestroyDelay));
  } else {
    engine::Object::Destroy(_instance.get());
  }
  _instance.reset();
}
