// Animation: registers the animation components for documents and plugs
// tweens, animators and skeleton graphics into the frame, in that order,
// after Update.
#pragma once

namespace engine {

struct Animation {
  static void Install();
  // Kills every tween and forgets loaded controllers, clips and skeleton data.
  static void Reset();
};

}  // namespace engine
