/*
 * Builds lists of timed camera actions from fixed presets and moves the game camera while a song
 * plays. The Do... methods start coroutines that share xDeg, yDeg, targetOffset and the two
 * distances; they hand values to LateUpdate only through these fields. LateUpdate then turns the
 * fields into a rotation and a position relative to the target. Distance changes take effect at
 * once, whereas rotation is eased towards the wanted angles, so the view can still be turning
 * after a routine has ended.
 */
#include "gameplay/CameraControl.h"

#include <algorithm>
#include <cmath>

#include "analysis/CameraActionData.h"
#include "effects/CameraEffControl.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "frontcommon/AudioManager.h"
#include "gameplay/GameManager.h"

using engine::Quaternion;
using engine::Time;
using engine::Vector2;
using engine::Vector3;
using engine::Mathf::Lerp;

namespace {

// Fraction of a routine done after `elapsed` seconds; a routine without
// duration is done at once.
float Fraction(float elapsed, float duration) {
  // Also avoids dividing by zero. The result 1 makes the calling loop apply its end values and
  // leave on its first pass.
  if (duration <= 0.0f) return 1.0f;
  return std::clamp(elapsed / duration, 0.0f, 1.0f);
}

float AngleBetween(Vector3 a, Vector3 b) {
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN,
  // hence the clamp. The angle is unsigned, 0 to 180.
  const float d = Vector3::Dot(a.normalized(), b.normalized());
  return std::acos(std::clamp(d, -1.0f, 1.0f)) * engine::kRad2Deg;
}

}  // namespace

// ---- presets and the default schedule ----

CameraAction CameraActionData::GetCameraAction(int index) {
  CameraAction a;
  // An index outside the listed presets falls to the default and yields a Reset. Fields that a
  // case leaves alone keep the defaults of CameraAction.
  switch (static_cast<CameraActionEditorType>(index)) {
    case CameraActionEditorType::Round:
      a.actionEnum = CameraActionEnum::Round;
      a.roundCount = 1;
      a.angleY = 10;
      a.totalTime = 8;
      break;
    case CameraActionEditorType::Zoom:
      a.actionEnum = CameraActionEnum::Zoom;
      a.zoom = 20;
      a.totalTime = 6;
      break;
    case CameraActionEditorType::Angle50:
      a.actionEnum = CameraActionEnum::Angle;
      a.angleX = 50;
      a.angleY = -8;
      a.totalTime = 3;
      break;
    case CameraActionEditorType::Angle34:
      a.actionEnum = CameraActionEnum::Angle;
      a.angleX = -34;
      a.angleY = 1;
      a.totalTime = 3;
      break;
    case CameraActionEditorType::Angle142:
      a.actionEnum = CameraActionEnum::Angle;
      a.zoom = 9;
      a.angleX = -142;
      a.totalTime = 6;
      break;
    case CameraActionEditorType::Angle208:
      a.actionEnum = CameraActionEnum::Angle;
      a.angleX = -208;
      a.angleY = 25;
      a.totalTime = 6;
      break;
    default:
      a.actionEnum = CameraActionEnum::Reset;
      break;
  }
  return a;
}

std::vector<CameraAction> CameraActionData::GetCameraActions(float songLenght) {
  std::vector<CameraAction> actions;
  // Written as a negated test so that a NaN length is refused along with zero and negative ones.
  if (!(songLenght > 0.0f)) return actions;
  CameraAction first = GetCameraAction(static_cast<int>(CameraActionEditorType::Round));
  first.nodeTime = engine::Random::Range(1.0f, 5.0f);
  actions.push_back(first);
  // The opening turn is added whatever the song length; only later actions are checked against it.
  // With the first at 3 s and a gap of 30 s, the second falls at 33 s and is dropped if the song
  // lasts 33 s or less.
  float next = first.nodeTime + engine::Random::Range(20.0f, 40.0f);
  int previous = static_cast<int>(CameraActionEditorType::Round);
  while (next < songLenght) {
    // An angle swing is always undone by the following action.
    const bool afterAngle = previous >= static_cast<int>(CameraActionEditorType::Angle50) &&
                            previous <= static_cast<int>(CameraActionEditorType::Angle208);
    const int index = afterAngle ? static_cast<int>(CameraActionEditorType::Reset) : engine::Random::Range(1, 7);
    CameraAction a = GetCameraAction(index);
    a.nodeTime = next;
    actions.push_back(a);
    previous = index;
    next += engine::Random::Range(10.0f, 20.0f);
  }
  return actions;
}

int CameraActionData::AddNote(CameraActionEditorType type, float time) {
  CameraAction a = GetCameraAction(static_cast<int>(type));
  a.nodeTime = time;
  // Needs CameraActions sorted by nodeTime and keeps it so. An equal time goes after those
  // present: adding 5 to 2, 5, 5, 9 returns index 3.
  auto at = std::upper_bound(CameraActions.begin(), CameraActions.end(), time,
                             [](float t, const CameraAction& x) { return t < x.nodeTime; });
  at = CameraActions.insert(at, a);
  return static_cast<int>(at - CameraActions.begin());
}

void CameraActionData::RemoveNote(int index) {
  // An index out of range is ignored. After a removal, the indices of later actions drop by one,
  // so those handed out by AddNote may no longer match.
  if (index < 0 || index >= static_cast<int>(CameraActions.size())) return;
  CameraActions.erase(CameraActions.begin() + index);
}

// ---- CameraControl ----

void CameraControl::Awake() {
  instance = this;
  NotificationCenter::GetInstance().AddNotificationHandler(CameraEffControl::kShakeNotification,
                                                           EventHandler(this, &CameraControl::OnShakeRequested));
}

void CameraControl::OnDestroy() {
  NotificationCenter::GetInstance().RemoveNotificationHandler(CameraEffControl::kShakeNotification,
                                                              EventHandler(this, &CameraControl::OnShakeRequested));
  // Another control may have taken over `instance` in its own Awake; only the current holder
  // clears it.
  if (instance == this) instance = nullptr;
}

void CameraControl::OnShakeRequested(const std::any&, const EventArgs& args) {
  // Arguments of another type give a null pointer from the cast and are ignored.
  if (const auto* shake = dynamic_cast<const CameraShakeArgs*>(&args)) DoShake(shake->zoomTime);
}

void CameraControl::Start() { GoToRest(); }

void CameraControl::OnEnable() {
  GoToRest();
  if (AudioManager::instance) AudioManager::instance->StopMainCancasAu();
}

void CameraControl::GoToRest() {
  // Init must come first, because it overwrites the distance and both angles with values measured
  // from the camera.
  Init();
  desiredDistance = CameDistance;
  xDeg = Y;
  yDeg = X;
}

void CameraControl::Init() {
  engine::Transform* cam = transform();
  // A made target is put `distance` ahead of the camera, so that field must be read here, before
  // the measurement below replaces it.
  if (!target) {
    engine::GameObject* go = engine::GameObject::Create("Cam Target");
    go->transform()->SetPosition(cam->position() + cam->forward() * distance);
    target = engine::ObjectRef<engine::Transform>(go->transform());
  }
  distance = Vector3::Distance(cam->position(), target->position());
  currentDistance = distance;
  desiredDistance = distance;
  position = cam->position();
  rotation = cam->rotation();
  currentRotation = rotation;
  desiredRotation = rotation;
  xDeg = AngleBetween(Vector3::right(), cam->right());
  yDeg = AngleBetween(Vector3::up(), cam->up());
}

float CameraControl::ClampAngle(float angle, float min, float max) {
  // Takes off at most one turn before limiting: with limits of -80 and 80, 370 becomes 10, but 300
  // becomes 80, not -60.
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return std::clamp(angle, min, max);
}

void CameraControl::ApplyRotation() {
  desiredRotation = Quaternion::Euler(yDeg, xDeg, 0.0f);
  // Starts from the transform's actual rotation, so each call closes part of the remaining gap: at
  // 0.02 s and a rate of 5, a tenth. A running routine calls this besides LateUpdate, which makes
  // the easing faster meanwhile. The clamp stops a long frame from overshooting.
  currentRotation = transform()->rotation();
  rotation =
      Quaternion::Slerp(currentRotation, desiredRotation, engine::Mathf::Clamp01(Time::deltaTime * zoomDampening));
  transform()->SetRotation(rotation);
}

void CameraControl::SetDistance(float value) {
  desiredDistance = std::clamp(value, minDistance, maxDistance);
  // Both fields are set together, so the distance has no smoothing of its own, and later routines
  // start from the limited value.
  currentDistance = desiredDistance;
}

void CameraControl::LateUpdate() {
  // The order matters: the pitch is limited before it is used, and the position below needs the
  // new rotation and the moved target.
  yDeg = ClampAngle(yDeg, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
  ApplyRotation();
  if (!target) return;
  if (targetTO) target->SetPosition(Vector3::Lerp(target->position(), targetTO->position(), Time::deltaTime * 5.0f));
  // The offset is in world axes and is subtracted, so an offset of (-6, -4.5, -2) shifts the
  // camera by (6, 4.5, 2).
  position = target->position() - (rotation * Vector3::forward() * currentDistance + targetOffset);
  transform()->SetPosition(position);
}

void CameraControl::DoTurnAround(Vector2 aroundCount, float aroundTime) {
  StartCoroutine(IEDoTurnAround(aroundCount, aroundTime));
}

void CameraControl::DoChangeZoom(float zoom, float zoomTime, bool isReset) {
  StartCoroutine(IEDoChangeZoom(zoom, zoomTime, isReset));
}

void CameraControl::DoChangeAngle(Vector2 angle, float waitingTime, bool isReset, float zoom) {
  StartCoroutine(IEChangeAngle(angle, waitingTime, isReset, zoom));
}

void CameraControl::DoReset() {
  // Running routines would go on writing the same fields and fight the reset. A shake cut off here
  // leaves no jitter behind, since the reset sets the distance from desiredDistance.
  StopAllCoroutines();
  StartCoroutine(IEDoReset());
}

void CameraControl::DoShake(float zoomTime) { StartCoroutine(IEDoShake(zoomTime)); }

engine::Routine CameraControl::IEDoTurnAround(Vector2 aroundCount, float aroundTime) {
  engine::Log::Info("开始执行IEDoTurnAround");
  const float startYaw = xDeg;
  const float startPitch = yDeg;
  const float startDistance = desiredDistance;
  const Vector3 startOffset = targetOffset;
  const Vector3 endOffset{-6.0f, -4.5f, -2.0f};
  const float turns = aroundCount.x;
  const float middlePitch = aroundCount.y;
  float elapsed = 0.0f;
  while (true) {
    elapsed += Time::deltaTime;
    const float t = Fraction(elapsed, aroundTime);
    // Yaw and distance run over the whole time, pitch and offset in two halves. For (1, 10) over 8
    // s from yaw 0: at 2 s the yaw is 90 and the pitch halfway to 10; at 6 s the yaw is 270, the
    // pitch 5 and the offset (-3, -2.25, -1).
    const float s = 2.0f * t;
    // The end yaw is absolute, so one turn begun at yaw 50 covers 310 degrees.
    xDeg = Lerp(startYaw, turns * 360.0f, t);
    if (s < 1.0f) {
      yDeg = Lerp(startPitch, middlePitch, s);
      targetOffset = Vector3::Lerp(startOffset, Vector3::zero(), s);
    } else {
      yDeg = Lerp(middlePitch, 0.0f, s - 1.0f);
      targetOffset = Vector3::Lerp(Vector3::zero(), endOffset, s - 1.0f);
    }
    SetDistance(Lerp(startDistance, CameDistance, t));
    ApplyRotation();
    if (t >= 1.0f) break;
    co_await engine::NextFrame{};
  }
  // After whole turns this is the same direction as the end yaw, but the next routine starts from
  // 0 instead of unwinding 360 degrees.
  xDeg = 0.0f;
  engine::Log::Info("摄像机旋转执行完毕");
  if (GameManager::instance) GameManager::instance->isBeginRound = false;
}

engine::Routine CameraControl::IEDoChangeZoom(float zoom, float zoomTime, bool isReset) {
  const float startDistance = desiredDistance;
  float elapsed = 0.0f;
  while (true) {
    elapsed += Time::deltaTime;
    const float t = Fraction(elapsed, zoomTime);
    SetDistance(Lerp(startDistance, zoom, t));
    ApplyRotation();
    // Leaving only after the values are applied means the end distance is set exactly, however
    // uneven the frames were.
    if (t >= 1.0f) break;
    co_await engine::NextFrame{};
  }
  engine::Log::Info("变焦执行完毕");
  // The follow-up passes false, so it does not start another one.
  if (isReset) DoChangeZoom(CameDistance, 1.0f, false);
}

engine::Routine CameraControl::IEChangeAngle(Vector2 angle, float waitingTime, bool isReset, float zoom) {
  engine::Log::Info("开始执行IEDoTurnAround");
  const float startYaw = xDeg;
  const float startPitch = yDeg;
  const float startDistance = desiredDistance;
  float elapsed = 0.0f;
  while (true) {
    elapsed += Time::deltaTime;
    const float t = Fraction(elapsed, waitingTime);
    // Plain numbers are blended, not the shortest way round: from 0 to -208 the camera swings 208
    // degrees, not 152 the other way.
    xDeg = Lerp(startYaw, angle.x, t);
    yDeg = Lerp(startPitch, angle.y, t);
    // With zoom at 0 the distance is left alone, so a zoom running alongside keeps control of it.
    if (zoom > 0.0f) SetDistance(Lerp(startDistance, zoom, t));
    ApplyRotation();
    if (t >= 1.0f) break;
    co_await engine::NextFrame{};
  }
  engine::Log::Info("摄像机旋转执行完毕");
  if (isReset) DoChangeAngle(Vector2{0.0f, 0.0f}, 1.0f, false, 0.0f);
}

engine::Routine CameraControl::IEDoReset() {
  const float startYaw = xDeg;
  const float startPitch = yDeg;
  const float startDistance = desiredDistance;
  constexpr float kResetSeconds = 3.0f;
  float elapsed = 0.0f;
  while (true) {
    elapsed += Time::deltaTime;
    const float t = Fraction(elapsed, kResetSeconds);
    // Yaw and pitch go to 0, not to Y and X. A yaw of -208 is unwound in full, standing at -104
    // after 1.5 s.
    xDeg = Lerp(startYaw, 0.0f, t);
    yDeg = Lerp(startPitch, 0.0f, t);
    SetDistance(Lerp(startDistance, CameDistance, t));
    ApplyRotation();
    if (t >= 1.0f) break;
    co_await engine::NextFrame{};
  }
  engine::Log::Info("摄像机重置执行完毕");
}

engine::Routine CameraControl::IEDoShake(float zoomTime) {
  // Only currentDistance is shaken. desiredDistance stays steady, so a routine started during the
  // shake does not begin from a jittered value.
  const float remembered = currentDistance;
  float elapsed = 0.0f;
  while (true) {
    elapsed += Time::deltaTime;
    const float t = Fraction(elapsed, zoomTime);
    // Jitter around the remembered distance rather than a random walk, so a
    // long shake never drifts the camera away.
    currentDistance = remembered + engine::Random::Range(-0.5f, 0.5f);
    if (t >= 1.0f) break;
    co_await engine::NextFrame{};
  }
  engine::Log::Info("震动执行完毕");
  // The last pass has just written a jittered value; this puts the distance back before the
  // routine ends.
  currentDistance = remembered;
}
