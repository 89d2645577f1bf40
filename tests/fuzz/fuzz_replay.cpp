// A recorded input script (--input), read and played through.
#include <vector>

#include "FuzzSupport.h"
#include "engine/input/TimelineInputSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double now = 0.0;
  auto source = engine::TimelineInputSource::FromText(fuzz::Text(data, size), "fuzz", [&now] { return now; });
  if (!source) return 0;
  std::vector<engine::InputEvent> events;
  // 600 steps of 1/60 s play ten seconds of the script. The clock lambda reads the same variable
  // that the loop advances.
  for (int frame = 0; frame < 600; ++frame, now += 1.0 / 60.0) source->Poll(now, events);
  return 0;
}
