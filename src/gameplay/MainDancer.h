// MainDancer: the idle dancer of the main menu. Every 3 to 10 seconds it
// plays one of six idle dances ("dance01" ... "dance06").
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "state/Global.h"
#include "state/NotificationCenter.h"

namespace engine {
class Animator;
}

class MainDancer : public engine::Behaviour {
public:
  static inline MainDancer* instance = nullptr;

  engine::ObjectRef<engine::Animator> animDancer;
  float danceTime = 3.0f;  // seconds until the next idle dance
  float countTime = 0.0f;  // seconds since the last one

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void DoChangeDance();
  // Shop and back pages hide the dancer; the other pages show it and start a dance.
  void SetAnimatorTringger(Menu menuType);
  // An incoming transition starts (TransitionManager::kInSceneNotification).
  void OnTransitionIn(const std::any& sender, const EventArgs& args);
};
