// Screen: the size of the window's drawable area in pixels. The window sets
// it; headless runs keep the design size so layout and projection stay the
// same with and without a window.
#pragma once

namespace engine {

struct Screen {
  static inline int width = 1280;
  static inline int height = 720;
};

}  // namespace engine
