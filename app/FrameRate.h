// FrameRate: what the window knows about its own pace. Every frame's time is
// kept for the closing log line; the counter in the corner shows the recent
// rate when the player (or --show-fps) asks for it; the quality level sets
// what the renderer may spend, and Auto watches the first seconds of play
// and drops to Low when they run slower than 50 frames a second.
#pragma once
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "state/GameSettings.h"

namespace engine {
class Text;
}

// Frame times of one windowed run.
class FrameTimes {
public:
  void Add(double seconds) { ms_.push_back(seconds * 1000.0); }
  int count() const { return static_cast<int>(ms_.size()); }
  // "frames: 1800, median 16.7 ms, p90 18.2 ms, slowest 40.1 ms"
  std::string Summary() const;

private:
  std::vector<double> ms_;
};

// Auto: after `kWatchSeconds` of play, Low when the median frame took longer
// than a fiftieth of a second. Decides once per run.
class AutoQuality {
public:
  static constexpr double kWatchSeconds = 3.0;
  static constexpr double kSlowestFast = 1.0 / 50.0;
  explicit AutoQuality(bool on) : on_(on) {}
  // Once per frame, with the frame's time and whether the game is playing.
  void Frame(double seconds, bool playing);
  bool decided() const { return decided_; }

private:
  bool on_;
  bool decided_ = false;
  double watched_ = 0.0;
  std::vector<double> frames_;
};

// The counter in the window's top-left corner, over every scene.
class FpsCounter {
public:
  // Once per frame; `visible` follows the setting or --show-fps.
  void Frame(double seconds, bool visible);
  ~FpsCounter();

private:
  void Build();
  engine::ObjectRef<engine::GameObject> root_;
  engine::ObjectRef<engine::Text> text_;
  double sum_ = 0.0;
  int frames_ = 0;
};
