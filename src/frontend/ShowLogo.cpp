/*
 * Start finds the skeleton among the children and queues its two animations behind a static flag.
 */
#include "frontend/ShowLogo.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/SkeletonGraphic.h"

void ShowLogo::Start() {
  logoSG = engine::ObjectRef<engine::SkeletonGraphic>(GetComponentInChildren<engine::SkeletonGraphic>(true));
  if (!logoSG) {
    engine::Log::Warning("ShowLogo: no skeletal logo among the children");
    return;
  }
  if (!isNewGame) return;
  // Cleared only after the graphic was found, so a scene without one does not use up the single
  // entrance.
  isNewGame = false;
  logoSG->AnimationState().SetAnimation(0, "into", false);
  logoSG->AnimationState().AddAnimation(0, "stand", true, 0.0f);
}
