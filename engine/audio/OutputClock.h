// OutputClock: which output frame a listener hears at any moment, estimated
// from the times of an audio device's callbacks.
//
// A device asks for audio in blocks; the callbacks arrive with scheduling
// jitter (and some drivers call in bursts), so the raw "frames handed over"
// count is a staircase that no song clock should follow. A second-order
// delay-locked loop (4 Hz while it locks, then 1 Hz) turns the callback times into a
// smooth estimate of when each block starts, and between callbacks the
// estimate runs on at the measured rate. What is heard trails what was
// handed over by the device's output latency.
//
// Readings are monotonic: the estimate never runs backwards, even when a
// callback corrects it downwards or the device stalls; it waits for the
// real position to catch up instead. A callback far off the prediction (a
// stall, a resumed device) restarts the loop.
//
// Thread use: OnCallback from the device thread, the rest from any thread.
#pragma once
#include <cstdint>
#include <mutex>

namespace engine {

class OutputClock {
public:
  // `rate` in Hz; `latencyFrames`: frames handed over but not yet heard at
  // the moment of a callback (the device's queue).
  void Reset(int rate, double latencyFrames, double loopBandwidthHz = 1.0);

  // A callback at host time `hostSeconds` is about to render `frames`
  // frames; `framesBefore` were handed over before it.
  void OnCallback(double hostSeconds, int64_t framesBefore, int frames);

  // Frames the device has taken at `hostSeconds` (smoothed, monotonic).
  double HandedOverFrame(double hostSeconds);
  // Output frame being heard at `hostSeconds`: handed over minus the
  // latency, shifted back by `offsetFrames` (output late by that much).
  // Before the first callback it reads -latency - offset.
  double HeardFrame(double hostSeconds, double offsetFrames = 0.0);

  int rate() const { return rate_; }
  double latencyFrames() const { return latency_; }
  bool running() const;
  int restarts() const;  // loop restarts since Reset (stalls, resumes)
  int callbacks() const;
  // Callbacks more than 4 ms off the prediction: the device thread was kept
  // waiting (a loaded machine) or the driver delivers in bursts.
  int disturbedCallbacks() const;

private:
  double EstimateLocked(double hostSeconds) const;

  mutable std::mutex mutex_;
  int rate_ = 48000;
  double latency_ = 0.0;
  double bandwidth_ = 1.0;
  bool running_ = false;
  int64_t blockStartFrame_ = 0;  // frames before the current block
  int blockFrames_ = 0;
  double t0_ = 0.0;               // filtered start time of the current block
  double t1_ = 0.0;               // predicted start time of the next block
  double secondsPerFrame_ = 0.0;  // filtered: the device's real rate
  double lastReading_ = -1e300;
  int restarts_ = 0;
  int callbacks_ = 0;
  int disturbed_ = 0;
};

}  // namespace engine
