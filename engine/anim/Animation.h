// Animation: registers the animation components for documents and plugs
// tweens and animators into the frame, in that order, after Update (the
// UI's skeleton graphics follow them: RegisterSkeletonGraphicTypes).
#pragma once

namespace engine {

struct Animation {
  static void Install();
  // Kills every tween and forgets loaded controllers and clips.
  static void Reset();
};

}  // namespace engine
