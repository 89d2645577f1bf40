/*
 * Puts the clock back to its starting values; maximumDeltaTime is left as it was set.
 */
#include "engine/core/Time.h"

namespace engine {

void Time::Reset() {
  deltaTime = 0;
  unscaledDeltaTime = 0;
  timeScale = 1;
  fixedDeltaTime = 0.02f;
  time = 0;
  unscaledTime = 0;
  fixedTime = 0;
  realtimeSinceStartup = 0;
  frameCount = 0;
  inFixedTimeStep = false;
}

}  // namespace engine
