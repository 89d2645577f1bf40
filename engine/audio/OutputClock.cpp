#include "engine/audio/OutputClock.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMaxPaceStep = 0.01;
constexpr double kCatchUpPaceStep = 0.03;
constexpr double kDisturbedSeconds = 0.004;
}  // namespace

void OutputClock::Reset(int rate, double latencyFrames, double loopBandwidthHz) {
  std::lock_guard lock(mutex_);
  rate_ = rate > 0 ? rate : 48000;
  latency_ = std::isfinite(latencyFrames) && latencyFrames > 0 ? latencyFrames : 0.0;
  bandwidth_ = std::isfinite(loopBandwidthHz) && loopBandwidthHz > 0 ? loopBandwidthHz : 1.0;
  running_ = false;
  blockStartFrame_ = 0;
  blockFrames_ = 0;
  t0_ = t1_ = 0.0;
  secondsPerFrame_ = 1.0 / rate_;
  lastReading_ = -1e300;
  restarts_ = 0;
  callbacks_ = 0;
  disturbed_ = 0;
}

void OutputClock::OnCallback(double t, int64_t framesBefore, int frames) {
  if (!std::isfinite(t) || frames <= 0) return;
  std::lock_guard lock(mutex_);
  ++callbacks_;
  const double nominal = 1.0 / rate_;
  if (running_) {
    double e = t - t1_;
    const double blockSeconds = static_cast<double>(frames) * secondsPerFrame_;
    // A callback this far from the prediction is not jitter: the device
    // stalled or was resumed, or handed-over counts jumped.
    const bool lost =
        std::fabs(e) > std::max(0.1, 8.0 * blockSeconds) || framesBefore != blockStartFrame_ + blockFrames_;
    if (!lost) {
      // Wide at first so the device's real rate is found within half a
      // second, then narrower: callback jitter is filtered out while rate
      // changes of the device (a sleeping thread under load changes pace
      // by a per cent) are still followed within a millisecond or two.
      const double bw = callbacks_ < 50 ? std::max(bandwidth_, 4.0) : bandwidth_;
      const double w = kTwoPi * bw * static_cast<double>(blockFrames_) * secondsPerFrame_;
      const double b = std::sqrt(2.0) * w;
      const double c = w * w;
      // One late or early callback may change the clock's pace by a per cent
      // at most: a thread the machine kept waiting is absorbed over a few
      // blocks instead of showing as a step in the song. When the clock has
      // fallen a block off the device it catches up three times as fast
      // (still well under a millisecond per frame).
      const double prevBlock = static_cast<double>(blockFrames_) * secondsPerFrame_;
      if (std::fabs(e) > kDisturbedSeconds) ++disturbed_;
      const double step = std::fabs(e) > prevBlock ? kCatchUpPaceStep : kMaxPaceStep;
      const double limit = step * prevBlock / b;
      e = std::clamp(e, -limit, limit);
      t0_ = t1_;
      t1_ = t0_ + b * e + static_cast<double>(frames) * secondsPerFrame_;
      secondsPerFrame_ += c * e / static_cast<double>(blockFrames_);
      // The device's rate is never far from its nominal one.
      secondsPerFrame_ = std::clamp(secondsPerFrame_, nominal * 0.8, nominal * 1.25);
      blockStartFrame_ = framesBefore;
      blockFrames_ = frames;
      return;
    }
    ++restarts_;
  }
  // A restart keeps the rate learned so far.
  running_ = true;
  if (!(secondsPerFrame_ > 0)) secondsPerFrame_ = nominal;
  t0_ = t;
  t1_ = t + static_cast<double>(frames) * secondsPerFrame_;
  blockStartFrame_ = framesBefore;
  blockFrames_ = frames;
}

double OutputClock::EstimateLocked(double t) const {
  if (!running_) return 0.0;
  const double span = t1_ - t0_;
  double into = span > 0 ? (t - t0_) / span * blockFrames_ : 0.0;
  // Between callbacks the estimate may run on past the prediction while a
  // callback is late, as far as a late callback may be before the loop
  // counts it as a stall; not further, the device cannot play what it was
  // never given.
  into = std::clamp(into, -static_cast<double>(blockFrames_), 8.0 * blockFrames_);
  return static_cast<double>(blockStartFrame_) + into;
}

double OutputClock::HandedOverFrame(double t) {
  std::lock_guard lock(mutex_);
  double v = EstimateLocked(t);
  if (v < lastReading_) v = lastReading_;
  lastReading_ = v;
  return v;
}

double OutputClock::HeardFrame(double t, double offsetFrames) {
  return HandedOverFrame(t) - latency_ - (std::isfinite(offsetFrames) ? offsetFrames : 0.0);
}

int OutputClock::disturbedCallbacks() const {
  std::lock_guard lock(mutex_);
  return disturbed_;
}

int OutputClock::callbacks() const {
  std::lock_guard lock(mutex_);
  return callbacks_;
}

int OutputClock::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

bool OutputClock::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace engine
