// InputSource: something that delivers raw input events to Input once per
// frame: the window system's event queue, a scripted timeline, a replay.
#pragma once
#include <functional>
#include <vector>

#include "engine/input/InputEvent.h"

namespace engine {

// A clock read by timelines and recorders, in seconds. The game passes its
// song clock; left empty it means the frame's unscaled time.
using InputClock = std::function<double()>;

class InputSource {
public:
  virtual ~InputSource() = default;
  // Appends, in order, the events that became due by this frame.
  // `frameTime` is the unscaled time Input::BeginFrame was given.
  virtual void Poll(double frameTime, std::vector<InputEvent>& out) = 0;
  // True once the source will never deliver another event.
  virtual bool finished() const { return false; }
};

}  // namespace engine
