/*
 * Switches the wave distortion on a child camera and drives the black-and-white inversion, either
 * for a set time or until told otherwise. The timed form also asks for a camera shake through the
 * notification centre.
 */
#include "effects/CameraEffControl.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/ImageEffect.h"
#include "state/GameSettings.h"
#include "state/Global.h"

namespace {
constexpr float kReducedFlashFade = 0.25f;
}  // namespace

void CameraEffControl::Awake() {
  instance = this;
  cameraEff = engine::ObjectRef<engine::WaveDistortionEffect>(
      gameObject()->GetComponentInChildren<engine::WaveDistortionEffect>(true));
}

void CameraEffControl::OnDestroy() {
  // Clears the pointer only if it is still this object's.
  if (instance == this) instance = nullptr;
}

void CameraEffControl::SetCameraEff(bool enable) {
  if (cameraEff) cameraEff->SetEnabled(enable);
}

// Pass a float literal: 0.5 or 1 converts equally well to the bool overload, and the call would
// not compile.
void CameraEffControl::SetBlackWhithEff(float time) {
  // Guards the division; at velocity 5 the zoom takes 0.5. Without movement the shake is skipped,
  // but the inversion still runs.
  if (Global::g_XMoveVelocity > 0.0f) {
    CameraShakeArgs shake;
    shake.zoomTime = 2.5f / Global::g_XMoveVelocity;
    NotificationCenter::GetInstance().SendNotification(kShakeNotification, std::any(this), shake);
  }
  StartCoroutine(IEDoBlackWhithEff(time));
}

void CameraEffControl::SetBlackWhithEff(bool showWhite) {
  const float full = GameSettings::ReducedFlashing() ? kReducedFlashFade : 1.0f;
  if (cameraBlackWhithEff) cameraBlackWhithEff->Fade = showWhite ? full : 0.0f;
}

engine::Routine CameraEffControl::IEDoBlackWhithEff(float time) {
  engine::Log::Info("IEDoBlackWhithEff");
  // With reduced flashing the inversion is a faint tint, not a full-screen flip.
  if (cameraBlackWhithEff) cameraBlackWhithEff->Fade = GameSettings::ReducedFlashing() ? kReducedFlashFade : 1.0f;
  co_await engine::RealSeconds{time};
  // Checked again because the effect may have gone during the wait.
  if (cameraBlackWhithEff) cameraBlackWhithEff->Fade = 0.0f;
  engine::Log::Info("IEDoBlackWhithEff   end");
}
