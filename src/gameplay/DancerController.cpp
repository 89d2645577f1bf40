#include "gameplay/DancerController.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "data/DataRows.h"
#include "effects/CameraEffControl.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Prefab.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"
#include "gameplay/ContinuousImpact.h"
#include "gameplay/DanceDestroy.h"
#include "gameplay/GameManager.h"
#include "gameplay/HitFeedback.h"
#include "gameplay/HitJudge.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/PlayerLive.h"

using engine::Log;

void SetWaveDistortion(bool enable) {
  if (CameraEffControl::instance) CameraEffControl::instance->SetCameraEff(enable);
}

// The pointer leads into the global skin table, so callers look it up again instead of keeping it.
const DanceSkin* DancerController::CurrentSkin() {
  auto it = Global::g_DictDanceSkin.find(Global::g_DanceSkinId);
  return it == Global::g_DictDanceSkin.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- lifecycle

void DancerController::Awake() {
  instance = this;
  rg2d = GetComponent<engine::Rigidbody2D>();
  sweepCollider = GetComponent<engine::BoxCollider2D>();
  playerAnimators.clear();
  const DanceSkin* skin = CurrentSkin();
  // The list stays empty here, and the range checks in SetPlayerObjectWithState and
  // ChangePlayerObject then keep any model from being made.
  if (!skin) {
    Log::Error("DancerController: no dancer skin with id " + std::to_string(Global::g_DanceSkinId));
    return;
  }
  // Entry i is the template for state i, so playerState can index the list directly. A stateCount
  // above 4 reuses statePathd for every further state.
  for (int i = 0; i < skin->stateCount; ++i) {
    const std::string& path = i == 0   ? skin->statePatha
                              : i == 1 ? skin->statePathb
                              : i == 2 ? skin->statePathc
                                       : skin->statePathd;
    PlayerAnimator entry;
    entry.playerState = i;
    entry.playerObj = engine::Prefab::Load(path);  // logs when missing
    playerAnimators.push_back(std::move(entry));
  }
}

// The session driver resets the dancer when it starts a game; if it started
// first, a second reset here would undo the run blend it has just set.
void DancerController::Start() {
  if (!initialized_) Init();
}

void DancerController::OnDestroy() {
  // Another dancer's Awake may have taken the slot since, so only the current holder clears it.
  if (instance == this) instance = nullptr;
}

void DancerController::Init() {
  initialized_ = true;
  transform()->SetPosition(engine::Vector3{0.0f, 0.0f, 0.0f});
  const DanceSkin* skin = CurrentSkin();
  playerState = skin ? skin->stateInit : 0;
  // Only stored here: the animator gets it when ChangePlayerObject makes the next model, unless
  // SetRunWeight is called first.
  animatorWeight = 0.0f;
  combo = 0;
  comboCount = 0;
  isGuidePlay = false;
  playerMaxState = skin ? skin->stateCount - 1 : 0;
  // A game that ended mid-figure must not start the next one armed or busy.
  isCanDoAction = false;
  isDoAction = false;
  toDoAction = false;
  isInput = false;
  doName = "Run";
  if (rg2d) rg2d->velocity = engine::Vector2{0.0f, 0.0f};
  // Equal ends shrink the box to kPointWidth, dropping the stretch left over from the last physics
  // step.
  SweepColliderTo(0.0f, 0.0f);
  if (PlayerLive::instance) PlayerLive::instance->Init();
  if (ContinuousImpact::instance) ContinuousImpact::instance->Init();
  // Must follow the assignment of playerState. The first call makes the model at once; a later one
  // goes through the delayed swap, even when the state is the same.
  SetPlayerObjectWithState();
}

void DancerController::Update() {
  GameManager* game = GameManager::instance;
  if (!game || !game->isPlay) return;
  ReadGesture();
}

void DancerController::FixedUpdate() {
  GameManager* game = GameManager::instance;
  if (!game || !game->isPlay || !game->audioSource) return;
  const engine::Vector3 from = transform()->position();
  // The position is worked out afresh from the song time rather than added up, so it cannot drift
  // from the music: 12 s at a velocity of 5 gives x = 60.
  const float x = game->audioSource->time() * Global::g_XMoveVelocity;
  SweepColliderTo(from.x, x);
  if (rg2d)
    rg2d->MovePosition(engine::Vector2{x, from.y});
  else
    transform()->SetPosition(engine::Vector3{x, from.y, from.z});
}

void DancerController::SweepColliderTo(float fromX, float toX) {
  if (!sweepCollider) return;
  // The box covers the stretch run in this step, front edge at the new x, so
  // the trigger pass meets every trigger on the way, however thin, on the
  // step that reaches it: the dancer behaves like a point moving along x.
  const float run = std::max(toX - fromX, 0.0f);
  // A step from 10.0 to 10.2 gives width 0.2 and offset -0.1, so the box spans 10.0 to 10.2 once
  // the dancer stands at 10.2. A step backwards counts as no run and leaves the minimum width.
  sweepCollider->size.x = std::max(run, kPointWidth);
  sweepCollider->offset.x = -sweepCollider->size.x * 0.5f;
}

// ---------------------------------------------------------------- gestures

Actionhandle DancerController::GetActionHandleWithPosition(engine::Vector2 bposition, engine::Vector2 eposition) {
  // Distance is tested before direction. From (100, 100) to (140, 80) the travel is about 45
  // pixels and 40 beats 20, so the result is Right.
  if (engine::Vector2::Distance(bposition, eposition) < 30.0f) return Actionhandle::Click;
  const engine::Vector2 d = eposition - bposition;
  if (std::fabs(d.x) > std::fabs(d.y)) return d.x > 0.0f ? Actionhandle::Right : Actionhandle::Left;
  return d.y > 0.0f ? Actionhandle::Up : Actionhandle::Down;
}

void DancerController::ReadGesture() {
  GameManager* game = GameManager::instance;
  Actionhandle gesture = Actionhandle::None;
  std::optional<engine::TouchPhase> phase;
  if (engine::Input::touchCount() > 0) {
    const engine::Touch touch = engine::Input::GetTouch(0);
    phase = touch.phase;
    switch (touch.phase) {
      case engine::TouchPhase::Began:
        Log::Info("is phone input");
        begenPosition = touch.position;
        isInput = true;
        touchBeganAt_ = game && game->audioSource ? game->audioSource->time() : 0.0f;
        // A landing finger counts as a Click at once, so a window that wants a tap is armed
        // without waiting for the finger to lift.
        gesture = Actionhandle::Click;
        break;
      case engine::TouchPhase::Moved:
        gesture = GetActionHandleWithPosition(begenPosition, touch.position);
        break;
      case engine::TouchPhase::Ended:
      case engine::TouchPhase::Canceled:
        isInput = false;
        break;
      case engine::TouchPhase::Stationary:
        break;
    }
  }
  HitJudge* judge = HitJudge::instance;
  const float now = game && game->audioSource ? game->audioSource->time() : 0.0f;
  // In precise mode the judge gets the touch, its end included, and the arming below is skipped. A
  // frame without a touch passes nothing on.
  if (judge && judge->precise()) {
    if (phase) judge->OnPreciseTouch(*phase, gesture, now, *this);
    return;
  }
  // One touch arms at most one action; the tutorial performs its figures itself.
  if (isInput && isCanDoAction && !isDoAction && Global::gameMode != GameMode::Guide && gesture == obstacleHandle) {
    toDoAction = true;
    // Spends the touch: only a new Began sets isInput again.
    isInput = false;
    if (judge) judge->OnClassicArm(touchBeganAt_);  // the press is when the finger landed
  }
}

// ---------------------------------------------------------------- moves

void DancerController::PlayerDoMove() {
  // Either of these two flags is enough to stop ReadGesture from arming another move.
  isCanDoAction = false;
  isDoAction = true;
  if (playerAnim) playerAnim->SetTrigger(doName);
  if (doName != "Miss") StartCoroutine(WaitPlayerAction(doName));
}

// Checks layer 0 once a frame until the named state is more than 90% through, then switches the
// distortion on. The name is taken by value because the routine outlives the call and doName can
// change meanwhile. Without an animator the wait ends at once.
engine::Routine DancerController::WaitPlayerAction(std::string actionName) {
  while (playerAnim) {
    const engine::AnimatorStateInfo state = playerAnim->GetCurrentAnimatorStateInfo(0);
    if (state.IsName(actionName) && state.normalizedTime > 0.9f) break;
    co_await engine::NextFrame{};
  }
  SetWaveDistortion(true);
}

void DancerController::CalculationCombo(bool isCombo) {
  // While changes are locked the result is dropped whole: no feedback, no count, no lost state or
  // life.
  if (!isCanChange) return;
  if (HitFeedback::instance) HitFeedback::instance->ShowJudgement(isCombo);
  if (isCombo) {
    combo += 1;
    // comboCount keeps growing across misses until Init, while combo restarts after a miss or a
    // climb.
    comboCount += 1;
    if (ContinuousImpact::instance) ContinuousImpact::instance->AddContinuousImpact();
  } else {
    if (ContinuousImpact::instance) ContinuousImpact::instance->RestoreContinuousImpact();
    combo = 0;
    ChangePlayerState(false);
  }
  // Ten hits in a row climb two states. At the top state the fifth hit still sets combo back to 0,
  // though nothing changes.
  if (combo == 5) {
    combo = 0;
    ChangePlayerState(true);
  }
}

void DancerController::ChangePlayerState(bool isUp) {
  if (isUp) {
    if (playerState >= playerMaxState) return;
    playerState += 1;
  } else {
    // With playerMaxState 3, a dancer at the top falls through states 2, 1 and 0 on three misses;
    // the fourth costs a life and keeps the model.
    if (playerState <= 0) {
      if (PlayerLive::instance) PlayerLive::instance->DecreaseLives();
      return;
    }
    playerState -= 1;
  }
  const bool top = playerState == playerMaxState;
  if (NodeActionTrigger::instance) NodeActionTrigger::instance->ChangeColor(top);
  SetPlayerTrail(false);
  if (top) SetPlayerTrail(true);
  SetPlayerObjectWithState();
}

// ---------------------------------------------------------------- models

void DancerController::SetPlayerObjectWithState() {
  if (playerState < 0 || playerState >= static_cast<int>(playerAnimators.size())) return;
  if (!playerAnimators[static_cast<size_t>(playerState)].playerObj) return;
  // With no old model to wait for, the first one is made without delay.
  if (!playerObj) {
    ChangePlayerObject();
    return;
  }
  // A swap already pending on this model is re-armed rather than doubled, so
  // two quick state changes make one new model, not two.
  DanceDestroy* swap = playerObj->GetComponent<DanceDestroy>();
  if (!swap) swap = playerObj->AddComponent<DanceDestroy>();
  engine::ObjectRef<DancerController> self(this);
  // The delay shrinks as the animation speeds up: 0.83 s at speed 1, 0.415 s at speed 2. The
  // action checks self because the dancer may be gone by the time it runs.
  swap->DoDestroy(0.83f / animatorSpeed, [self] {
    if (self) self->ChangePlayerObject();
  });
}

void DancerController::ChangePlayerObject() {
  if (changeEffAnim) changeEffAnim->SetTrigger("IsTrigger");
  if (playerState < 0 || playerState >= static_cast<int>(playerAnimators.size())) return;
  const auto& model = playerAnimators[static_cast<size_t>(playerState)].playerObj;
  if (!model) return;
  engine::GameObject* obj = engine::Instantiate(model, transform());
  if (!obj) return;
  // Only the reference moves on to the new model; the old object is destroyed by its own
  // DanceDestroy right after this action returns.
  playerObj = obj;
  playerAnim = obj->GetComponentInChildren<engine::Animator>();
  if (playerAnim) {
    // Weight and speed belong to each animator, so the stored values are applied again to every
    // new model.
    playerAnim->SetLayerWeight(1, animatorWeight);
    playerAnim->speed = animatorSpeed;
  }
}

void DancerController::SetRunWeight(float biglayerW) {
  animatorWeight = biglayerW;
  if (playerAnim) playerAnim->SetLayerWeight(1, biglayerW);
}

void DancerController::SetAnimatiorSpeed(float s) {
  // Keep s above 0, since the swap delay is divided by it.
  animatorSpeed = s;
  if (playerAnim) playerAnim->speed = s;
}

void DancerController::SetPlayerTrail(bool isShow) {
  if (!playerTrail) return;
  if (isShow) {
    playerTrail->Play();
  } else {
    playerTrail->Stop();
    // Clearing also removes the particles already emitted, so nothing of the trail lingers in a
    // lower state.
    playerTrail->Clear();
  }
}
