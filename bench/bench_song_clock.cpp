// bench_song_clock: a minute of play on SDL's disk driver with ten pauses and
// resumes, measuring how smoothly and how exactly the song clock follows the
// device. Run it on a quiet machine; it says so when the machine kept the
// audio thread waiting, because the device itself then stumbles.
//
// Figures: device rate, start delay, frame-to-frame jitter, largest distance
// from one straight line, pause error, restart error and the drift that ten
// pause/resume cycles add. The aims are 1 ms for jitter, pause error and drift.
#include <cstdio>

#include "SongClockProbe.h"
#include "engine/Modules.h"
#include "engine/audio/AudioSystem.h"

using songclock::Fit;
using songclock::LineFit;
using songclock::Reading;

int main() {
  engine::InstallEngineModules();
  engine::ResetEngineState();
  songclock::Probe probe;
  if (!probe.Open()) {
    std::fprintf(stderr, "bench_song_clock: SDL's disk audio driver could not be opened\n");
    return 1;
  }
  engine::AudioSource* source = probe.source;
  const std::vector<Reading>& readings = probe.readings;
  struct Span {
    size_t begin, end;
    double calledAt;  // Play or UnPause
  };
  std::vector<Span> spans;
  std::vector<double> pausedAt, frozenValue;

  probe.RunFor(3.0);  // the clock locks onto the device before the song starts
  double call = engine::SdlAudioDevice::HostSeconds();
  source->Play();
  size_t begin = readings.size();
  probe.RunFor(37.0);
  spans.push_back({begin, readings.size(), call});
  for (int cycle = 0; cycle < 10; ++cycle) {
    pausedAt.push_back(engine::SdlAudioDevice::HostSeconds());
    source->Pause();
    frozenValue.push_back(source->time());
    probe.RunFor(0.6);
    call = engine::SdlAudioDevice::HostSeconds();
    source->UnPause();
    begin = readings.size();
    probe.RunFor(1.4);
    spans.push_back({begin, readings.size(), call});
  }

  int failures = 0;
  for (size_t i = 1; i < readings.size(); ++i)
    if (readings[i].s < readings[i - 1].s) {
      std::printf("song time went back at reading %zu\n", i);
      ++failures;
    }

  // Rates are measured locally (half a second): the device's own speed
  // wanders with the machine's load and the clock is meant to follow it.
  constexpr size_t kLocal = 30;
  double worstJitter = 0, worstLine = 0;
  std::vector<double> delays;
  std::vector<LineFit> tails;  // the rate just before each pause
  std::vector<Reading> lastBefore;
  for (const Span& sp : spans) {
    const double startValue = readings[sp.begin].s;
    size_t moving = sp.begin;
    while (moving < sp.end && readings[moving].s == startValue) ++moving;
    if (moving + 2 * kLocal >= sp.end) {
      std::printf("the song did not move after it was started\n");
      return 1;
    }
    worstLine = std::max(worstLine, Fit(readings, moving, sp.end).worst);
    for (size_t i = moving + kLocal / 2 + 1; i + kLocal / 2 < sp.end; ++i) {
      if (!readings[i].clean || !readings[i - 1].clean) continue;
      const double rate = Fit(readings, i - kLocal / 2, i + kLocal / 2).slope;
      const double ds = readings[i].s - readings[i - 1].s, dt = readings[i].t - readings[i - 1].t;
      worstJitter = std::max(worstJitter, std::fabs(ds - rate * dt));
    }
    // The delay from the call to the first heard sample: back from the
    // first moving reading at the rate that follows it.
    const double headRate = Fit(readings, moving, moving + kLocal).slope;
    delays.push_back(readings[moving].t - (readings[moving].s - startValue) / headRate - sp.calledAt);
    tails.push_back(Fit(readings, sp.end - kLocal, sp.end));
    lastBefore.push_back(readings[sp.end - 1]);
  }
  // Drift that pausing and resuming adds: the clock stopping anywhere else
  // than on the sample heard at the pause, and a resume heard later or
  // sooner than the device's start delay after the call.
  const double startDelay = probe.device->startDelaySeconds();
  double drift = 0, worstPause = 0, worstRestart = 0;
  for (size_t c = 0; c < pausedAt.size(); ++c) {
    const double expected = lastBefore[c].s + (pausedAt[c] - lastBefore[c].t) * tails[c].slope;
    const double pauseError = frozenValue[c] - expected;
    const double restartError = delays[c + 1] * tails[c + 1].slope - startDelay;
    if (readings[spans[c + 1].begin].s != frozenValue[c]) {
      std::printf("cycle %zu resumed elsewhere\n", c);
      ++failures;
    }
    worstPause = std::max(worstPause, std::fabs(pauseError));
    worstRestart = std::max(worstRestart, std::fabs(restartError));
    drift += pauseError - restartError;
  }

  std::printf(
      "song clock on the %s driver (%d frames per buffer, %d of %d callbacks late, %.1f%%): "
      "device rate x%.5f, start delay %.2f ms (expected %.2f ms), frame-to-frame jitter %.3f ms, "
      "largest distance from one straight line %.3f ms, pause error %.3f ms, restart error %.3f ms, "
      "drift after 10 cycles %.3f ms\n",
      probe.device->driverName().c_str(), probe.device->bufferFrames(), probe.device->disturbedCallbacks(),
      probe.device->callbacks(), probe.StarvedShare() * 100, tails[0].slope, delays[0] * 1000, startDelay * 1000,
      worstJitter * 1000, worstLine * 1000, worstPause * 1000, worstRestart * 1000, drift * 1000);
  if (probe.StarvedShare() > 0.02)
    std::printf("the machine kept the audio thread waiting: the figures above measure the machine, not the clock\n");
  engine::AudioSystem::Reset();
  engine::ResetEngineState();
  return failures == 0 ? 0 : 1;
}
