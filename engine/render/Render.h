// Render: registers the render components for documents and plugs the
// particle simulation into the frame (after Update).
#pragma once

namespace engine {

struct Render {
  static void Install();
  // Advances every active particle system by this frame's time.
  static void TickParticles();
};

}  // namespace engine
