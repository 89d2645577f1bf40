// MainThread: work any thread hands to the frame loop, run on the main
// thread at the start of the next frame in the order it was posted. A worker
// publishes its result this way (a decoded clip, a plug-in's answer), so
// engine objects are only ever touched by the main thread.
#pragma once
#include <functional>

namespace engine {

struct MainThread {
  // Any thread.
  static void Post(std::function<void()> work);
  // Runs what was posted so far (the frame loop does this at FrameStart).
  static void RunPosted();
  // Hooks RunPosted into the frame loop. Idempotent.
  static void Install();
  // Drops work posted and not yet run (tests, shutdown).
  static void Reset();
};

}  // namespace engine
