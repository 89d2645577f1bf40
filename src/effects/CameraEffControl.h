// CameraEffControl: the game camera's switchable screen effects - the wave
// distortion shown while the dancer waits for the player's gesture, and the
// colour-inversion flash (with a camera shake) meant for scene events.
//
// Lifecycle: Awake sets `instance` and finds the wave effect on its own
// object or its children; OnDestroy clears `instance`.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "state/NotificationCenter.h"

namespace engine {
class WaveDistortionEffect;
class ColorInversionEffect;
}  // namespace engine

// What a flash asks of the camera rig: a shake of `zoomTime` seconds. The rig
// listens for kShakeNotification; the effects know nothing of it.
struct CameraShakeArgs : EventArgs {
  float zoomTime = 0.0f;
};

class CameraEffControl : public engine::Behaviour {
public:
  static inline CameraEffControl* instance = nullptr;
  static constexpr const char* kShakeNotification = "CameraShake";

  engine::ObjectRef<engine::WaveDistortionEffect> cameraEff;            // found on the object or its children
  engine::ObjectRef<engine::ColorInversionEffect> cameraBlackWhithEff;  // scene

  void Awake() override;
  void OnDestroy() override;

  void SetCameraEff(bool enable);
  // A flash of `time` real seconds, with a camera shake of 2.5 / track speed seconds.
  void SetBlackWhithEff(float time);
  // Inversion fully on or off at once.
  void SetBlackWhithEff(bool showWhite);

  engine::Routine IEDoBlackWhithEff(float time);
};
