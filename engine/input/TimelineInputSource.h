// TimelineInputSource: replays a list of input events (an input script or a
// recording) against a clock. An event is delivered on the first frame whose
// clock reading is at or past its time, so a recording replayed with the
// clock it was recorded with reproduces every frame's input exactly.
#pragma once
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

class TimelineInputSource final : public InputSource {
public:
  // `events` are sorted by time (ties keep their order).
  explicit TimelineInputSource(std::vector<InputEvent> events, InputClock clock = {});

  // nullptr, after one error line, when the file cannot be read or is not
  // an input script.
  static std::unique_ptr<TimelineInputSource> Load(const std::filesystem::path& path, InputClock clock = {});
  static std::unique_ptr<TimelineInputSource> FromText(std::string_view json, std::string_view sourceName,
                                                       InputClock clock = {});

  void Poll(double frameTime, std::vector<InputEvent>& out) override;
  bool finished() const override { return next_ >= events_.size(); }

  void SetClock(InputClock clock) { clock_ = std::move(clock); }
  size_t remaining() const { return events_.size() - next_; }
  const std::vector<InputEvent>& events() const { return events_; }

private:
  std::vector<InputEvent> events_;
  size_t next_ = 0;
  InputClock clock_;
};

}  // namespace engine
