// CameraControl: the game camera. It orbits a target that trails the dancer
// and carries out the song's camera actions (turn around, zoom, swing to an
// angle, return to rest) as timed interpolations of its yaw, pitch, orbit
// distance and target offset.
//
// Lifecycle: Awake sets `instance`; Start and every OnEnable re-read the
// camera (Init) and go to the rest pose given by the scene (X, Y,
// CameDistance); OnEnable also stops the menu music. LateUpdate places the
// camera after every other update. OnDestroy clears `instance`.
//
// Timing: every routine advances once per frame by the scaled frame time, so
// a paused game (time scale 0) freezes the camera. Several routines may run
// together; each writes its angles or distance every frame and the last
// writer of a frame wins. Only DoReset stops running routines.
//
// Angles are degrees: xDeg is the yaw (about y), yDeg the pitch (about x).
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "state/NotificationCenter.h"

class CameraControl : public engine::Behaviour {
public:
  static inline CameraControl* instance = nullptr;

  // ---- set by the scene ----
  engine::ObjectRef<engine::Transform> target;    // orbit point; made when missing
  engine::ObjectRef<engine::Transform> targetTO;  // what the target follows (the dancer)
  engine::Vector3 targetOffset;
  float distance = 5.0f;  // places a made target; overwritten by Init
  float maxDistance = 20.0f;
  float minDistance = 0.6f;
  int yMinLimit = -80;
  int yMaxLimit = 80;
  float zoomDampening = 5.0f;  // rotation smoothing rate per second
  float X = 0.0f;              // rest pitch
  float Y = 0.0f;              // rest yaw
  float CameDistance = 10.0f;  // rest orbit distance

  // ---- state ----
  float xDeg = 0.0f;
  float yDeg = 0.0f;
  float currentDistance = 0.0f;
  float desiredDistance = 0.0f;
  engine::Quaternion currentRotation;
  engine::Quaternion desiredRotation;
  engine::Quaternion rotation;
  engine::Vector3 position;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void LateUpdate() override;
  void OnDestroy() override;

  void Init();
  // `aroundCount` is (turns, pitch at the middle of the turn).
  void DoTurnAround(engine::Vector2 aroundCount, float aroundTime);
  void DoChangeZoom(float zoom, float zoomTime, bool isReset);
  // `angle` is (yaw, pitch); a `zoom` above 0 also steers the distance.
  void DoChangeAngle(engine::Vector2 angle, float waitingTime, bool isReset, float zoom);
  void DoReset();
  void DoShake(float zoomTime);
  // A shake asked for by the screen effects (CameraEffControl::kShakeNotification).
  void OnShakeRequested(const std::any& sender, const EventArgs& args);

  static float ClampAngle(float angle, float min, float max);

  engine::Routine IEDoTurnAround(engine::Vector2 aroundCount, float aroundTime);
  engine::Routine IEDoChangeZoom(float zoom, float zoomTime, bool isReset);
  engine::Routine IEChangeAngle(engine::Vector2 angle, float waitingTime, bool isReset, float zoom);
  engine::Routine IEDoReset();
  engine::Routine IEDoShake(float zoomTime);

private:
  void GoToRest();
  // Steps 2 and 3 of the placement: aim at the angles, smoothed.
  void ApplyRotation();
  void SetDistance(float value);
};
