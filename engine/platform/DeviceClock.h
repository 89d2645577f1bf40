// DeviceClock: milliseconds since the machine was switched on, counting the
// time it spent suspended (CLOCK_BOOTTIME). It only ever grows while the
// machine runs and starts again near zero after a reboot, which is what
// timers that must credit time spent with the game closed rely on.
//
// Also answers the phone plug-in "com.kelmargame.andriodtime.TimeActivity" /
// "GetElapsedRealtime" through PluginBridge.
//
// Tests replace the source with a settable clock and put the real one back.
#pragma once
#include <cstdint>
#include <functional>

namespace engine {

struct DeviceClock {
  static constexpr const char* kPluginClass = "com.kelmargame.andriodtime.TimeActivity";
  static constexpr const char* kPluginMethod = "GetElapsedRealtime";

  // The reading in milliseconds; −1 when the machine cannot tell.
  static int64_t ElapsedRealtimeMillis();

  // The machine's boot-time clock, whatever source is installed.
  static int64_t BootTimeMillis();

  // Replaces the source (an empty function puts the machine's clock back).
  static void SetSourceForTests(std::function<int64_t()> source);

  // Registers the plug-in answer; idempotent (PluginBridge calls it).
  static void RegisterPlugin();
};

}  // namespace engine
