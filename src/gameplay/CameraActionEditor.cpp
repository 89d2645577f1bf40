/*
 * Plays camera moves live from key presses and keeps a matching list of schedule entries. Update
 * reads the song clock once per frame, so moves started in the same frame share one time stamp,
 * and Record puts that stamp on the entry as it stores it. Without the editing flag or a live
 * CameraControl no key is looked at.
 */
#include "gameplay/CameraActionEditor.h"

#include <fmt/format.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "gameplay/CameraControl.h"
#include "gameplay/GameManager.h"

using engine::Input;
using engine::KeyCode;
using engine::Vector2;

namespace {

CameraAction Action(CameraActionEnum kind, int roundCount, float zoom, float angleX, float angleY, float totalTime) {
  CameraAction a;
  a.actionEnum = kind;
  a.roundCount = roundCount;
  a.zoom = zoom;
  a.angleX = angleX;
  a.angleY = angleY;
  a.totalTime = totalTime;
  return a;
}

}  // namespace

// Falls back to 0 when there is no game or no audio source.
float CameraActionEditor::SongTime() const {
  if (GameManager::instance && GameManager::instance->audioSource) return GameManager::instance->audioSource->time();
  return 0.0f;
}

// The action comes in by value, so the stamp goes on a copy. Entries stay in the order the keys
// were pressed, not sorted by time.
void CameraActionEditor::Record(CameraAction action, float time) {
  action.nodeTime = time;
  cameraActions.push_back(action);
}

void CameraActionEditor::Update() {
  if (!isEditor) return;
  CameraControl* cam = CameraControl::instance;
  if (!cam) return;
  const float time = SongTime();

  struct AngleKey {
    KeyCode key;
    Vector2 angle;
    // Goes into the stored entry only; the live swing gets zoom 0 and leaves the distance alone.
    float recordedZoom;
  };
  static const AngleKey angleKeys[] = {
      {KeyCode::Alpha1, {50.0f, -8.0f}, 0.0f},
      {KeyCode::Alpha2, {-34.0f, 1.0f}, 0.0f},
      {KeyCode::Alpha3, {-142.0f, 0.0f}, 9.0f},
      {KeyCode::Alpha4, {-208.0f, 25.0f}, 0.0f},
  };

  if (Input::GetKeyDown(KeyCode::A)) {
    engine::Log::Info(fmt::format("1  DoChangeZoom  time:{}", time));
    cam->DoChangeZoom(5.0f, 3.0f, false);
    Record(Action(CameraActionEnum::Zoom, 0, 5.0f, 0.0f, 0.0f, 3.0f), time);
  }
  if (Input::GetKeyDown(KeyCode::R)) {
    engine::Log::Info(fmt::format("2  DoTurnAround  time:{}", time));
    cam->DoTurnAround(Vector2{1.0f, 10.0f}, 8.0f);
    // Turns and middle pitch, one vector in the live call, are split here into roundCount 1 and
    // angleY 10.
    Record(Action(CameraActionEnum::Round, 1, 0.0f, 0.0f, 10.0f, 8.0f), time);
  }
  for (const AngleKey& k : angleKeys) {
    if (!Input::GetKeyDown(k.key)) continue;
    engine::Log::Info(fmt::format("2  DoTurnAround  time:{}", time));
    cam->DoChangeAngle(k.angle, 3.0f, false, 0.0f);
    Record(Action(CameraActionEnum::Angle, 0, k.recordedZoom, k.angle.x, k.angle.y, 3.0f), time);
  }
  if (Input::GetKeyDown(KeyCode::P)) {
    engine::Log::Info(fmt::format("2  DoTurnAround  time:{}", time));
    // Unlike the other keys, this one first stops the camera routines still running.
    cam->DoReset();
    Record(Action(CameraActionEnum::Reset, 0, 0.0f, 0.0f, 0.0f, 0.0f), time);
  }
}

void CameraActionEditor::CameraWriteFile(const std::string& /*songname*/) {}
