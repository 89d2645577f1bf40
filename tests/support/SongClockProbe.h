// SongClockProbe: a silent song on SDL's "disk" audio driver, its song clock
// read as the game's frame loop reads it (60 frames a second, real time).
//
// The disk driver takes a buffer, writes it away (here to /dev/null) and
// sleeps for the buffer's duration: a device whose real rate wanders a
// little with the machine's load, as a sleeping thread does. The song clock
// must follow that device, so "ideal" is the device's own rate, measured
// over each stretch of play, not a fixed straight line.
//
// Shared by the short clock test and the minute-long clock benchmark.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SdlAudioDevice.h"
#include "engine/core/GameObject.h"

namespace songclock {

struct Reading {
  double t;  // host seconds
  double s;  // song seconds
  bool clean = true;
};

struct LineFit {
  double slope = 1, intercept = 0;  // s = intercept + slope * t
  double worst = 0;                 // largest |residual|, seconds
  double At(double t) const { return intercept + slope * t; }
};

inline LineFit Fit(const std::vector<Reading>& r, size_t from, size_t to) {
  double n = 0, st = 0, ss = 0, stt = 0, sts = 0;
  const double t0 = r[from].t;
  for (size_t i = from; i < to; ++i) {
    const double t = r[i].t - t0;
    n += 1;
    st += t;
    ss += r[i].s;
    stt += t * t;
    sts += t * r[i].s;
  }
  LineFit f;
  f.slope = (n * sts - st * ss) / (n * stt - st * st);
  f.intercept = (ss - f.slope * st) / n - f.slope * t0;
  for (size_t i = from; i < to; ++i) f.worst = std::max(f.worst, std::fabs(r[i].s - f.At(r[i].t)));
  return f;
}

class Probe {
public:
  // False when SDL's disk driver cannot be opened here.
  bool Open(int rate = 48000, int bufferFrames = 480, double songSeconds = 90.0) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    engine::SdlAudioDevice::Settings settings;
    settings.rate = rate;
    settings.bufferFrames = bufferFrames;
    auto owned = std::make_unique<engine::SdlAudioDevice>(settings);
    device = owned.get();
    engine::AudioSystem::SetDevice(std::move(owned));
    if (&engine::AudioSystem::device() != device) return false;
    engine::GameObject* go = engine::GameObject::Create("Song");
    source = go->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    source->SetClip(engine::AudioClip::Create("silence", 1, rate,
                                              std::vector<float>(static_cast<size_t>(songSeconds * rate), 0.0f)));
    frame_ = std::chrono::steady_clock::now();
    return true;
  }

  // The game's frame loop for `seconds` of real time: paced to 60 frames a
  // second (the loop sleeps to the next frame as the window host does).
  void RunFor(double seconds) {
    const double until = engine::SdlAudioDevice::HostSeconds() + seconds;
    while (engine::SdlAudioDevice::HostSeconds() < until) {
      frame_ += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(frame_);
      engine::AudioSystem::Tick(1.0 / 60.0);
      // Stamped on both sides: a reading the scheduler interrupted is not
      // a clock fault and does not count.
      const double before = engine::SdlAudioDevice::HostSeconds();
      const double s = source->time();
      const double after = engine::SdlAudioDevice::HostSeconds();
      readings.push_back({(before + after) * 0.5, s, after - before < 0.0002});
    }
  }

  // Share of device callbacks more than 4 ms late: on a machine too busy to
  // wake the driver's thread in time the "device" itself stumbles, and no
  // clock can be measured against it to a millisecond.
  double StarvedShare() const {
    return static_cast<double>(device->disturbedCallbacks()) / std::max(device->callbacks(), 1);
  }

  engine::SdlAudioDevice* device = nullptr;
  engine::AudioSource* source = nullptr;
  std::vector<Reading> readings;

private:
  std::chrono::steady_clock::time_point frame_;
};

}  // namespace songclock
