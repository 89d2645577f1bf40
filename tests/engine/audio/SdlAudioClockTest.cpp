// The song clock of a real output device: the smoothing of callback times,
// the per-voice heard position, and a minute of playback on SDL's disk
// driver with pauses and resumes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/OutputClock.h"
#include "engine/audio/SdlAudioDevice.h"
#include "engine/audio/VoiceClock.h"
#include "engine/core/GameObject.h"
#include "engine/prefs/PlayerPrefs.h"

using namespace engine;

namespace {

// A device whose real rate is a little off its nominal one, calling back with
// scheduling jitter: the clock must find the real rate and hide the jitter.
TEST(OutputClockTest, FollowsAJitteryDeviceSmoothlyAndNeverRunsBackwards) {
  const int nominal = 48000, block = 512;
  const double realRate = 47910.0;
  OutputClock clock;
  clock.Reset(nominal, block);
  std::mt19937 rng(7);
  // Callbacks come 0 to 3 ms after their block is due; on average 1.5 ms.
  std::uniform_real_distribution<double> lateness(0.0, 0.003);
  const double meanLateness = 0.0015;

  double worstAfterLock = 0, previous = -1e300;
  int64_t handed = 0;
  double nextRead = 0;
  for (int k = 0; k < 3000; ++k) {  // 32 s of callbacks
    const double ideal = static_cast<double>(handed) / realRate;
    const double callbackAt = ideal + lateness(rng);
    // Frames are read by the game about 60 times a second in between.
    while (nextRead < callbackAt) {
      double heard = clock.HeardFrame(nextRead);
      ASSERT_GE(heard, previous) << "at " << nextRead << " s";
      previous = heard;
      const double truth = (nextRead - meanLateness) * realRate - block;
      if (nextRead > 3.0) worstAfterLock = std::max(worstAfterLock, std::fabs(heard - truth) / realRate);
      nextRead += 1.0 / 60.0;
    }
    clock.OnCallback(callbackAt, handed, block);
    handed += block;
  }
  EXPECT_LT(worstAfterLock, 0.001) << "heard position off the device by " << worstAfterLock * 1000 << " ms";
  EXPECT_EQ(clock.restarts(), 0);
}

TEST(OutputClockTest, AStalledDeviceFreezesTheClockAndItPicksUpWithoutGoingBack) {
  OutputClock clock;
  clock.Reset(48000, 480);
  int64_t handed = 0;
  double t = 0, previous = -1e300;
  auto callback = [&] {
    clock.OnCallback(t, handed, 480);
    handed += 480;
    t += 0.01;
  };
  for (int i = 0; i < 200; ++i) callback();
  // No callback for half a second (a suspended device), read all along.
  const double stallStart = t;
  double atStall = clock.HeardFrame(stallStart);
  for (double r = stallStart; r < stallStart + 0.5; r += 0.005) {
    double v = clock.HeardFrame(r);
    EXPECT_GE(v, previous);
    previous = v;
  }
  // It may run on as far as a late callback can be (8 buffers), no further.
  EXPECT_LE(previous - atStall, 8 * 480 + 1) << "the clock ran on while nothing was played";
  t = stallStart + 0.5;
  for (int i = 0; i < 200; ++i) {
    callback();
    double v = clock.HeardFrame(t - 0.005);
    EXPECT_GE(v, previous);
    previous = v;
  }
  EXPECT_GE(clock.restarts(), 1);
  // At the time the next callback is due, all handed over but one buffer is heard.
  EXPECT_NEAR(clock.HeardFrame(t), static_cast<double>(handed - 480), 48.0);
}

std::shared_ptr<AudioClip> Silence(double seconds, int rate) {
  return AudioClip::Create("silence", 1, rate, std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f));
}

TEST(VoiceClockTest, AScheduledStartBeginsMidBlockAndIsHeardFromThere) {
  AudioPlayback voice(Silence(10, 1000));
  VoiceClock clock;
  ASSERT_TRUE(voice.Play());
  clock.ScheduleStart(250);
  struct Case {
    int64_t blockStart;
    size_t expectedSkip;
  };
  // Block [100, 200) lies before the start, [200, 300) holds it at 50.
  for (Case c : {Case{100, 100}, Case{200, 50}}) {
    std::vector<float> out(100);
    size_t skip = clock.BeforeRender(voice, c.blockStart, 100, 1000);
    EXPECT_EQ(skip, c.expectedSkip) << "block at " << c.blockStart;
    voice.MixInto(std::span<float>(out).subspan(skip), 1, 1000, 1.0f);
    clock.AfterRender(voice);
  }
  EXPECT_DOUBLE_EQ(clock.HeardFrames(voice, 240), 0.0);  // not reached yet
  EXPECT_DOUBLE_EQ(clock.HeardFrames(voice, 260), 10.0);
  EXPECT_DOUBLE_EQ(clock.HeardFrames(voice, 400), 50.0);  // never past what was rendered
  // The game moves the voice: until the next render it reads where it was put.
  voice.SeekFrames(700);
  EXPECT_DOUBLE_EQ(clock.HeardFrames(voice, 260), 700.0);
}

// The player's audio offset (late wireless output): the song clock follows
// a changed setting at half real time's pace, so it never jumps.
TEST(SdlAudioOffsetTest, TheOffsetSettingIsReachedGraduallyInEitherDirection) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kuvo_offset_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  PlayerPrefs::Open(folder);
  SdlAudioDevice device;
  struct Case {
    bool asInt;
    float setting;
    std::vector<double> afterEachTenthOfASecond;
  };
  for (const Case& c : {Case{false, 120.0f, {50, 100, 120, 120}}, Case{true, -30.0f, {70, 20, -30}},
                        Case{false, 99999.0f, {20, 70}}}) {
    if (c.asInt)
      PlayerPrefs::SetInt(SdlAudioDevice::kOffsetSetting, static_cast<int>(c.setting));
    else
      PlayerPrefs::SetFloat(SdlAudioDevice::kOffsetSetting, c.setting);
    for (double expected : c.afterEachTenthOfASecond) {
      device.Tick(0.1);
      EXPECT_NEAR(device.offsetMilliseconds(), expected, 1e-9) << "setting " << c.setting;
    }
  }
  PlayerPrefs::DeleteAll();
  PlayerPrefs::Close();
  std::filesystem::remove_all(folder);
}

// ---- a minute on SDL's "disk" driver ----
//
// The disk driver takes a buffer, writes it away (here to /dev/null) and
// sleeps for the buffer's duration: a device whose real rate wanders a
// little with the machine's load, as a sleeping thread does. The song clock
// must follow that device, so "ideal" is the device's own rate, measured
// over each stretch of play, not a fixed straight line.

struct Reading {
  double t;  // host seconds
  double s;  // song seconds
  bool clean = true;
};

struct LineFit {
  double slope = 1, intercept = 0;  // s = intercept + slope * t
  double worst = 0;                 // largest |residual|, seconds
  double At(double t) const { return intercept + slope * t; }
  double TimeOf(double s) const { return (s - intercept) / slope; }
};

LineFit Fit(const std::vector<Reading>& r, size_t from, size_t to) {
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

class SdlAudioClockTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  }
  void TearDown() override {
    AudioSystem::Reset();
    EngineTest::TearDown();
  }
};

TEST_F(SdlAudioClockTest, AMinuteOfPlayWithTenPausesKeepsTheSongClockSmoothAndInPlace) {
  SdlAudioDevice::Settings settings;
  settings.rate = 48000;
  settings.bufferFrames = 480;
  auto owned = std::make_unique<SdlAudioDevice>(settings);
  SdlAudioDevice* device = owned.get();
  AudioSystem::SetDevice(std::move(owned));
  if (&AudioSystem::device() != device) GTEST_SKIP() << "SDL's disk audio driver could not be opened";

  GameObject* go = GameObject::Create("Song");
  AudioSource* source = go->AddComponent<AudioSource>();
  source->playOnAwake = false;
  source->SetClip(Silence(90, 48000));

  // The game's frame loop, at 60 frames a second.
  auto frame = std::chrono::steady_clock::now();
  std::vector<Reading> readings;
  auto runFor = [&](double seconds) {
    const double until = SdlAudioDevice::HostSeconds() + seconds;
    while (SdlAudioDevice::HostSeconds() < until) {
      frame += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(frame);
      AudioSystem::Tick(1.0 / 60.0);
      // Stamped on both sides: a reading the scheduler interrupted is not
      // a clock fault and does not count.
      const double before = SdlAudioDevice::HostSeconds();
      const double s = source->time();
      const double after = SdlAudioDevice::HostSeconds();
      readings.push_back({(before + after) * 0.5, s, after - before < 0.0002});
    }
  };
  struct Span {
    size_t begin, end;
    double calledAt;  // Play or UnPause
  };
  std::vector<Span> spans;
  std::vector<double> pausedAt, frozenValue;

  runFor(3.0);  // the clock locks onto the device before the song starts
  double call = SdlAudioDevice::HostSeconds();
  source->Play();
  size_t begin = readings.size();
  runFor(37.0);
  spans.push_back({begin, readings.size(), call});
  for (int cycle = 0; cycle < 10; ++cycle) {
    pausedAt.push_back(SdlAudioDevice::HostSeconds());
    source->Pause();
    frozenValue.push_back(source->time());
    runFor(0.6);
    call = SdlAudioDevice::HostSeconds();
    source->UnPause();
    begin = readings.size();
    runFor(1.4);
    spans.push_back({begin, readings.size(), call});
  }

  for (size_t i = 1; i < readings.size(); ++i)
    ASSERT_GE(readings[i].s, readings[i - 1].s) << "song time went back at reading " << i;
  // The disk driver is a sleeping thread: on a machine too busy to wake it
  // in time its "device" itself stumbles, and no clock can be measured
  // against it to a millisecond.
  const double disturbed = static_cast<double>(device->disturbedCallbacks()) / std::max(device->callbacks(), 1);
  if (disturbed > 0.02)
    GTEST_SKIP() << "the machine kept the audio thread waiting (" << device->disturbedCallbacks() << " of "
                 << device->callbacks() << " callbacks more than 4 ms late); timing not measurable here";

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
    ASSERT_LT(moving + 2 * kLocal, sp.end) << "the song did not move after it was started";
    worstLine = std::max(worstLine, Fit(readings, moving, sp.end).worst);
    // Frame to frame the song advances as the device's clock does: no
    // steps from the callbacks' blocks, no corrections one can see.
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
  // sooner than the device's start delay (two buffers and its latency, in
  // the device's own time) after the call.
  const double startDelay = device->startDelaySeconds();
  EXPECT_NEAR(delays[0] * tails[0].slope, startDelay, 0.001) << "the first start is not heard when it should be";
  double drift = 0, worstPause = 0, worstRestart = 0;
  for (size_t c = 0; c < pausedAt.size(); ++c) {
    const double expected = lastBefore[c].s + (pausedAt[c] - lastBefore[c].t) * tails[c].slope;
    const double pauseError = frozenValue[c] - expected;
    const double restartError = delays[c + 1] * tails[c + 1].slope - startDelay;
    EXPECT_EQ(readings[spans[c + 1].begin].s, frozenValue[c]) << "cycle " << c << " resumed elsewhere";
    worstPause = std::max(worstPause, std::fabs(pauseError));
    worstRestart = std::max(worstRestart, std::fabs(restartError));
    drift += pauseError - restartError;
  }

  std::printf("song clock on the %s driver (%d frames per buffer, %d of %d callbacks late): device rate x%.5f, "
              "start delay %.2f ms, "
              "frame-to-frame jitter %.3f ms, largest distance from one straight line %.3f ms, pause error "
              "%.3f ms, restart error %.3f ms, drift after 10 cycles %.3f ms\n",
              device->driverName().c_str(), device->bufferFrames(), device->disturbedCallbacks(), device->callbacks(),
              tails[0].slope, delays[0] * 1000,
              worstJitter * 1000, worstLine * 1000, worstPause * 1000, worstRestart * 1000, drift * 1000);
  EXPECT_LT(worstJitter, 0.001);
  EXPECT_LT(worstPause, 0.001);
  EXPECT_LT(std::fabs(drift), 0.001);
  EXPECT_NEAR(tails[0].slope, 1.0, 0.1) << "the song does not run at the device's speed";
}

}  // namespace
