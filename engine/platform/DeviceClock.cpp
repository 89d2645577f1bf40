/*
 * Reads the boot-time clock unless a source has been installed, and offers the same reading
 * through PluginBridge.
 */
#include "engine/platform/DeviceClock.h"

#include <time.h>

#include <utility>

#include "engine/platform/PluginBridge.h"

namespace engine {
namespace {

// Built on first use, so it is ready even during static initialisation.
std::function<int64_t()>& Source() {
  static std::function<int64_t()> source;
  return source;
}

}  // namespace

int64_t DeviceClock::BootTimeMillis() {
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return -1;
  // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t DeviceClock::ElapsedRealtimeMillis() {
  if (Source()) return Source()();
  return BootTimeMillis();
}

void DeviceClock::SetSourceForTests(std::function<int64_t()> source) { Source() = std::move(source); }

void DeviceClock::RegisterPlugin() {
  PluginBridge::RegisterStatic(kPluginClass, kPluginMethod,
                               [](const std::vector<PluginValue>&) -> PluginValue { return ElapsedRealtimeMillis(); });
}

}  // namespace engine
