// InputRecorder: keeps every raw event Input applies, stamped with the
// recorder's clock, and writes them as an input script (the format
// TimelineInputSource replays). The clock should be the one the replay will
// use (the game passes its song clock) and must not run backwards during
// a recording.
#pragma once
#include <filesystem>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

class InputRecorder {
public:
  // An empty clock stamps the frame's unscaled time.
  InputRecorder(std::filesystem::path path, InputClock clock = {});
  // Saves events not yet written, so a recording is not lost on shutdown.
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  // Called by Input for each event it applies; `frameTime` is the frame's
  // unscaled time, used when no clock was given.
  void Record(const InputEvent& event, double frameTime);
  // Writes everything recorded so far (atomically). False, after an error
  // line, when the file cannot be written; the events are kept.
  bool Save();

  const std::vector<InputEvent>& events() const { return events_; }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
  InputClock clock_;
  std::vector<InputEvent> events_;
  size_t saved_ = 0;
  bool everSaved_ = false;
};

}  // namespace engine
