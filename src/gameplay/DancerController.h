// DancerController: the player's dancer. It runs along the track in step
// with the song (x = song time * track speed, on every physics step), reads
// the player's gestures, carries the gesture state of the current figure,
// performs moves and the stumble, counts hits and climbs or falls on the
// ladder of dancer states, each with its own model from the skin.
//
// Lifecycle: Awake sets `instance`, takes the body and builds one model
// template per state of the skin; Start calls Init. Update reads gestures
// and FixedUpdate moves the dancer, both only while the session driver
// plays. It sits on the object tagged "Player" whose collider the track's
// triggers react to.
//
// The dancer is a point on the track: its box is stretched over the
// distance run in each physics step, so the thinnest trigger is met on the
// step that reaches it (triggers are compared only once per step).
//
// Move cycle of one figure: window open (isCanDoAction) -> armed
// (toDoAction) -> performing (isDoAction) -> reset when the dancer leaves
// the figure's miss trigger.
#pragma once
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "gameplay/NodeAction.h"
#include "state/Global.h"

namespace engine {
class Animator;
class BoxCollider2D;
class ParticleSystem;
class Rigidbody2D;
}  // namespace engine

// Switches the camera's wave distortion, shown while the dancer waits for
// the player's gesture, on or off (nothing happens in a scene without it).
void SetWaveDistortion(bool enable);

class DancerController : public engine::Behaviour {
public:
  static inline DancerController* instance = nullptr;

  bool isCanChange = true;
  std::string doName = "Run";
  Actionhandle obstacleHandle = Actionhandle::None;
  engine::ObjectRef<engine::Rigidbody2D> rg2d;
  engine::ObjectRef<engine::Animator> playerAnim;
  engine::ObjectRef<engine::Animator> changeEffAnim;  // scene
  bool isCanDoAction = false;
  bool isDoAction = false;
  bool toDoAction = false;
  bool isInput = false;
  int playerState = 0;
  int playerMaxState = 0;
  engine::ObjectRef<engine::GameObject> playerObj;
  std::vector<PlayerAnimator> playerAnimators;
  float animatorWeight = 0.0f;
  float animatorSpeed = 1.0f;
  int combo = 0;
  int comboCount = 0;
  engine::Vector2 begenPosition;
  bool isGuidePlay = false;
  engine::ObjectRef<engine::ParticleSystem> playerTrail;  // scene

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  void Init();
  void PlayerDoMove();
  engine::Routine WaitPlayerAction(std::string actionName);
  void CalculationCombo(bool isCombo);
  void ChangePlayerState(bool isUp);
  void SetPlayerObjectWithState();
  void ChangePlayerObject();
  void SetRunWeight(float biglayerW);
  void SetAnimatiorSpeed(float s);
  void SetPlayerTrail(bool isShow);

  // The gesture of a touch that began at `bposition` and is now at
  // `eposition` (screen pixels, y up): a tap below 30 pixels of travel,
  // otherwise the dominant direction, a tie counting as vertical.
  static Actionhandle GetActionHandleWithPosition(engine::Vector2 bposition, engine::Vector2 eposition);

  // The skin row the dancer is dressed in, or nothing when the catalogue has
  // no such skin (the dancer then runs without a model in a single state).
  static const DanceSkin* CurrentSkin();

  // The dancer's own box: resized every physics step to the stretch just run.
  engine::ObjectRef<engine::BoxCollider2D> sweepCollider;
  static constexpr float kPointWidth = 0.001f;

private:
  void SweepColliderTo(float fromX, float toX);
  // One frame of gesture reading: the first touch only; arms the dancer when
  // the gesture is the one the open window wants.
  void ReadGesture();
  bool initialized_ = false;
  float touchBeganAt_ = 0.0f;  // song time the first touch went down
};
