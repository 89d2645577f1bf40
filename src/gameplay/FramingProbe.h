// FramingProbe: how well the game camera shows the way, measured the way the
// player sees it: every frame of play, whether the dancer and the next figure
// on the track project inside the screen (with a small margin), how tall the
// dancer stands in the picture, and whether the heads-up display or the
// prompt lies over any part of it. The window's screenshot probes use the
// same projection.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class Camera;
}

class FramingProbe {
public:
  // Part of the screen's width and height kept clear at each edge: a point
  // on the very border is not "shown".
  static constexpr float kMargin = 0.03f;

  // Whether `world` lies in front of `camera` and inside the screen less the margin.
  static bool InFrame(const engine::Camera& camera, engine::Vector3 world);

  // Once per frame; frames outside play (loading, pause, revive) are not counted.
  void Sample();

  int frames() const { return frames_; }
  double DancerShare() const { return frames_ ? static_cast<double>(dancer_) / frames_ : 0.0; }
  // Of the frames that had a figure ahead.
  double FigureShare() const { return withFigure_ ? static_cast<double>(figure_) / withFigure_ : 0.0; }
  // Frames in which everything there was to show was shown.
  double BothShare() const { return frames_ ? static_cast<double>(both_) / frames_ : 0.0; }
  // The dancer's height as a share of the picture's: the median over the
  // frames of play, and the share of frames in which it was under `small`.
  static constexpr double kSmall = 0.10;
  double SizeMedian() const;
  double SmallShare() const;
  // Frames in which the heads-up display or the prompt lay over the dancer.
  double CoveredShare() const { return frames_ ? static_cast<double>(covered_) / frames_ : 0.0; }
  // "framing: dancer 99.1 %, next figure 93.0 %, both 92.8 % of 5400 frames
  // of play, dancer size median 18.5 %, under 10 %: 2.1 % of frames, covered: 0.4 %"
  std::string Summary() const;

  // The same shares, split by the camera routine that last took over: the
  // schedule's actions last until the next one, so a frame belongs to the
  // routine that set up its view ("Opening" before the first action).
  struct Tally {
    int frames = 0;
    int both = 0;
    double BothShare() const { return frames ? static_cast<double>(both) / frames : 0.0; }
  };
  const std::map<std::string, Tally>& byRoutine() const { return byRoutine_; }
  // "framing by camera routine: Opening 100.0 % of 240, Round 97.5 % of 1200, …"
  std::string RoutineSummary() const;

private:
  int frames_ = 0;
  int dancer_ = 0;
  int withFigure_ = 0;
  int figure_ = 0;
  int both_ = 0;
  int covered_ = 0;
  std::vector<float> sizes_;
  std::map<std::string, Tally> byRoutine_;
};
