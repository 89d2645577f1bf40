// RenderQuality: how much of the picture's cost the renderer may spend, for
// machines that cannot afford it all. The host sets it (from the player's
// setting); the renderer reads it every frame, so a change shows at once.
#pragma once

namespace engine {

struct RenderQuality {
  // Multisampling of a camera's picture, at most (0: none).
  static inline int maxSamples = 16;
  // Whether image effects that call themselves costly (bloom) are drawn.
  static inline bool costlyEffects = true;
  // Size of a camera's picture, as a share of its part of the screen, when
  // it is drawn through image effects (below 1 the picture is drawn smaller
  // and stretched onto the screen by the last pass; the interface is not).
  static inline float effectScale = 1.0f;
  // Share of the particles that effects emit (bursts keep at least one).
  static inline float particleShare = 1.0f;
};

}  // namespace engine
