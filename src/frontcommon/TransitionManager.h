// TransitionManager: the zoom transition between scenes. The outgoing half
// grows a cover in front of the camera while the next scene loads in the
// background, and lets that scene activate one frame after the cover is at
// full size; the incoming half, run by the new scene's TransitionScene,
// shrinks the new scene's cover away and shows its canvas again.
//
// One per process: the first becomes `instance` in Awake and survives scene
// loads; a copy carried by a later scene destroys its own object.
//
// Timing: a half lasts 0.5 s of unscaled frame time, so a transition started
// from a paused game still runs to its end.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"

namespace engine {
class Prefab;
class Transform;
}  // namespace engine

class TransitionManager : public engine::Behaviour {
public:
  static inline TransitionManager* instance = nullptr;
  // Sent when an incoming transition starts: what the cover is about to
  // reveal (the menu dancer) hides until its page shows it again.
  static constexpr const char* kInSceneNotification = "TransitionInScene";

  static constexpr float kDuration = 0.5f;
  static constexpr engine::Vector3 kOutStart{0, 0, 0};
  static constexpr engine::Vector3 kOutTarget{2, 2, 1};
  static constexpr engine::Vector3 kInStart{2, 2, 1};
  static constexpr engine::Vector3 kInTarget{0, 0, 0};

  std::shared_ptr<engine::Prefab> transtionPre;  // the cover template

  void Awake() override;
  void OnDestroy() override;

  // Outgoing half plus the change to `nextSceneName`.
  void ShowOutScene(engine::Transform* parent, const std::string& nextSceneName);
  // Incoming half only.
  void ShowInScene(engine::Transform* parent);
  // `async` is the background load to release at the end (outgoing half), or none.
  engine::Routine DoTransition(bool isIn, engine::Transform* parent, std::shared_ptr<engine::AsyncOperation> async);

  // The main camera's transform of the active scene, or none.
  static engine::Transform* MainCameraTransform();
  // Leaves for `nextSceneName` through the transition when there is a
  // transition manager, straight away otherwise.
  static void GoToScene(const std::string& nextSceneName);

private:
  bool duplicate_ = false;
};
