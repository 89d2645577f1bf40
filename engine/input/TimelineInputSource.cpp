/*
 * Replays parsed input events in time order: Load reads a script file and gives its text to
 * FromText, which parses it and builds the source, and Poll then moves next_ forward through the
 * events as the clock passes them.
 */
#include "engine/input/TimelineInputSource.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"
#include "engine/input/InputScript.h"

namespace engine {

TimelineInputSource::TimelineInputSource(std::vector<InputEvent> events, InputClock clock)
    : events_(std::move(events)), clock_(std::move(clock)) {
  // Poll stops at the first event that is not yet due, so the list has to be sorted.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
}

std::unique_ptr<TimelineInputSource> TimelineInputSource::Load(const std::filesystem::path& path, InputClock clock) {
  std::string error;
  auto text = ReadFileBytes(path, &error, kInputScriptLimits.maxBytes);
  if (!text) {
    Log::Error(fmt::format("Input script \"{}\" was not read: {}", path.string(),
                           error.empty() ? "cannot open the file" : error));
    return nullptr;
  }
  return FromText(*text, path.string(), std::move(clock));
}

std::unique_ptr<TimelineInputSource> TimelineInputSource::FromText(std::string_view json, std::string_view sourceName,
                                                                   InputClock clock) {
  auto events = ParseInputScript(json, sourceName);
  if (!events) return nullptr;
  return std::make_unique<TimelineInputSource>(std::move(*events), std::move(clock));
}

void TimelineInputSource::Poll(double frameTime, std::vector<InputEvent>& out) {
  // With events at 0.1, 0.2 and 0.5, a first reading of 0.3 delivers two. A clock that runs
  // backwards delivers nothing again, because next_ only moves forward.
  const double now = clock_ ? clock_() : frameTime;
  while (next_ < events_.size() && events_[next_].time <= now) out.push_back(events_[next_++]);
}

}  // namespace engine
