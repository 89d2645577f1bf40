/*
 * Keeps an idle dancer moving: Update adds up frame time and, once it passes danceTime,
 * DoChangeDance fires a random dance trigger and draws the next wait. The menu shows or hides the
 * object through SetAnimatorTringger, and an incoming transition hides it.
 */
#include "gameplay/MainDancer.h"

#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "frontcommon/TransitionManager.h"

void MainDancer::Awake() {
  instance = this;
  animDancer = GetComponent<engine::Animator>();
  NotificationCenter::GetInstance().AddNotificationHandler(TransitionManager::kInSceneNotification,
                                                           EventHandler(this, &MainDancer::OnTransitionIn));
}

void MainDancer::OnDestroy() {
  NotificationCenter::GetInstance().RemoveNotificationHandler(TransitionManager::kInSceneNotification,
                                                              EventHandler(this, &MainDancer::OnTransitionIn));
  // Another dancer may already have taken instance, and it must not be cleared then.
  if (instance == this) instance = nullptr;
}

void MainDancer::OnTransitionIn(const std::any&, const EventArgs&) { gameObject()->SetActive(false); }

void MainDancer::Update() {
  countTime += engine::Time::deltaTime;
  if (countTime > danceTime) {
    DoChangeDance();
    countTime = 0.0f;
  }
}

void MainDancer::DoChangeDance() {
  danceTime = engine::Random::Range(3.0f, 10.0f);
  // The integer range leaves out its upper bound, so the trigger runs from dance01 to dance06.
  const int dance = engine::Random::Range(1, 7);
  if (animDancer) animDancer->SetTrigger(fmt::format("dance0{}", dance));
}

void MainDancer::SetAnimatorTringger(Menu menuType) {
  if (static_cast<int32_t>(menuType) > 2) {
    gameObject()->SetActive(false);
    return;
  }
  gameObject()->SetActive(true);
  DoChangeDance();
}
