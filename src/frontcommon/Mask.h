// Mask: a blocking overlay over the canvas, shown while the player must wait
// (requests to the game's server). It may appear after a delay, be tinted,
// carry a spinner as its first child, and give up after a time-out.
//
// Its timed steps run as routines on a component of the parent (the first
// one that can run routines), so they end with the parent's scene. A Mask
// held by std::shared_ptr stays alive while its routines wait; one held
// otherwise must outlive them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Prefab;
}

enum class MaskStatus : int32_t { Create = 0, Destroy = 1 };

class Mask : public std::enable_shared_from_this<Mask> {
public:
  std::optional<engine::Color> Color;  // unset keeps the template's colour
  MaskStatus Status = MaskStatus::Destroy;
  float DestroyDelay = 0.0f;
  float CreateDelay = 0.0f;                        // 0 = at once
  engine::ObjectRef<engine::Transform> Transform;  // looked up when not set
  engine::ObjectRef<engine::Behaviour> TransformRunner;
  engine::ObjectRef<engine::GameObject> Skeleton;
  bool SkeletonEnable = true;
  engine::ObjectRef<engine::GameObject> _instance;
  std::shared_ptr<engine::Prefab> OverlayTemplate;
  int Mode = 1;          // 1: the first child of the overlay is the spinner
  float Timeout = 0.0f;  // 0 = none
  std::function<void()> OnTimeout;
  engine::RoutineHandle TimeoutRoutine;

  void Create();
  void Destroy();

private:
  void CreateOverlay();
  engine::Routine DelayedCreate(std::shared_ptr<Mask> keep, float delay);
  engine::Routine WaitTimeout(std::shared_ptr<Mask> keep, float timeout);
  static engine::Routine DelayedRemove(engine::ObjectRef<engine::GameObject> overlay, float delay);
};
