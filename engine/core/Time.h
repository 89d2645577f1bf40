// Time: the frame clock. Game time (`time`, `deltaTime`) is scaled by
// `timeScale`; unscaled values follow the host clock. During a fixed step
// `deltaTime` reads `fixedDeltaTime`. Headless runs and tests step the clock
// with a fixed dt, so every run is repeatable.
#pragma once

namespace engine {

struct Time {
  static inline float deltaTime = 0.0f;
  static inline float unscaledDeltaTime = 0.0f;
  static inline float timeScale = 1.0f;
  static inline float fixedDeltaTime = 0.02f;
  // A long host stall is cut to this much game time in one frame.
  static inline float maximumDeltaTime = 1.0f / 3.0f;
  static inline float time = 0.0f;
  static inline float unscaledTime = 0.0f;
  static inline float fixedTime = 0.0f;
  static inline double realtimeSinceStartup = 0.0;
  static inline int frameCount = 0;
  static inline bool inFixedTimeStep = false;

  static void Reset();
};

}  // namespace engine
