/*
 * Makes Animator loadable from documents and drives tweens and animators from a single system in
 * the AfterUpdate phase. Reset ends the tweens and empties the controller and clip caches; the
 * registration and the system stay in place.
 */
#include "engine/anim/Animation.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/Tween.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/NamedEnum.h"

namespace engine {

// Lets the updateMode field registered below be written in a document by name.
template <>
bool ReadValue<Animator::UpdateMode>(const nlohmann::json& j, Animator::UpdateMode& out, LoadContext& ctx,
                                     const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 2>{"Normal", "UnscaledTime"});
}

void Animation::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComponentRegistry::Register<Animator>("Animator")
      .Field("controller", &Animator::controller_)
      .Field("speed", &Animator::speed)
      .Field("updateMode", &Animator::updateMode)
      .Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable);
  // Tweens step before animators in each frame. Both receive scaled and unscaled time, as an
  // animator's updateMode can ask for either.
  World::Get().AddSystem(FramePhase::AfterUpdate, [] {
    Tween::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime);
    Animator::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime);
  });
}

void Animation::Reset() {
  Tween::KillAll();
  AnimatorController::ClearCache();
  AnimationClip::ClearCache();
}

}  // namespace engine
