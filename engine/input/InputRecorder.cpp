#include "engine/input/InputRecorder.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"
#include "engine/input/InputScript.h"

namespace engine {

InputRecorder::InputRecorder(std::filesystem::path path, InputClock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {}

InputRecorder::~InputRecorder() {
  if (!everSaved_ || saved_ != events_.size()) Save();
}

void InputRecorder::Record(const InputEvent& event, double frameTime) {
  InputEvent stamped = event;
  double t = clock_ ? clock_() : frameTime;
  // Scripts hold times of 0 or more; a clock that has not started yet
  // (a song not playing) reads as its start.
  if (!std::isfinite(t) || t < 0) t = 0;
  stamped.time = t;
  events_.push_back(stamped);
}

bool InputRecorder::Save() {
  std::string error;
  if (!WriteFileAtomic(path_, FormatInputScript(events_), &error)) {
    Log::Error(fmt::format("Input recording \"{}\" was not saved: {}", path_.string(), error));
    return false;
  }
  saved_ = events_.size();
  everSaved_ = true;
  return true;
}

}  // namespace engine
