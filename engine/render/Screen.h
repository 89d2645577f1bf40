// Screen: the size of the window's drawable area in pixels. The window sets
// it; headless runs keep the design size so layout and projection stay the
// same with and without a window.
#pragma once
#include <functional>

namespace engine {

struct Screen {
  static inline int width = 1280;
  static inline int height = 720;

  // Whether the game covers the whole screen. A host with a window installs
  // `fullScreenHost`, which changes the window and answers what it became;
  // the window host also keeps `fullScreen` up to date when the player
  // changes it some other way. Without a host the wish is only remembered.
  static inline bool fullScreen = false;
  static inline std::function<bool(bool)> fullScreenHost;
  static void SetFullScreen(bool on) { fullScreen = fullScreenHost ? fullScreenHost(on) : on; }
};

}  // namespace engine
