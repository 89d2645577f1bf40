// The song clock of a real output device: the smoothing of callback times,
// the per-voice heard position, and two seconds of playback on SDL's disk
// driver with a pause and a resume.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "EngineFixture.h"
#include "SongClockProbe.h"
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
// a changed offset at half real time's pace, so it never jumps; what is not a
// number is not taken.
TEST(SdlAudioOffsetTest, TheOffsetHandedOverIsReachedGraduallyInEitherDirection) {
  SdlAudioDevice device;
  struct Case {
    double target;
    std::vector<double> afterEachTenthOfASecond;
  };
  for (const Case& c : {Case{120.0, {50, 100, 120, 120}}, Case{-30.0, {70, 20, -30}}, Case{std::nan(""), {-30, -30}},
                        Case{1500.0, {20, 70}}}) {
    device.SetOffsetTargetMilliseconds(c.target);
    for (double expected : c.afterEachTenthOfASecond) {
      device.Tick(0.1);
      EXPECT_NEAR(device.offsetMilliseconds(), expected, 1e-9) << "target " << c.target;
    }
  }
}

// ---- a real device: SDL's "disk" driver ----
// (The minute-long measurement of smoothness and pause drift is
// bench/bench_song_clock.)

class SdlAudioClockTest : public EngineTest {
protected:
  void TearDown() override {
    AudioSystem::Reset();
    EngineTest::TearDown();
  }
};

TEST_F(SdlAudioClockTest, TheSongClockNeitherRunsBackwardsNorJumpsAndAPauseHoldsIt) {
  songclock::Probe probe;
  if (!probe.Open()) GTEST_SKIP() << "SDL's disk audio driver could not be opened";
  probe.RunFor(0.5);  // the clock locks onto the device before the song starts
  if (probe.StarvedShare() > 0.02)
    GTEST_SKIP() << "the machine kept the audio thread waiting (" << probe.device->disturbedCallbacks() << " of "
                 << probe.device->callbacks() << " callbacks more than 4 ms late); timing not measurable here";
  AudioSource* source = probe.source;
  const auto& readings = probe.readings;
  source->Play();
  const size_t playFrom = readings.size();
  probe.RunFor(0.9);
  const size_t playTo = readings.size();
  source->Pause();
  const double frozen = source->time();
  probe.RunFor(0.25);
  const size_t pauseTo = readings.size();
  source->UnPause();
  probe.RunFor(0.3);
  if (probe.StarvedShare() > 0.02) GTEST_SKIP() << "the machine kept the audio thread waiting during the measurement";

  for (size_t i = 1; i < readings.size(); ++i)
    ASSERT_GE(readings[i].s, readings[i - 1].s) << "song time went back at reading " << i;
  size_t moving = playFrom;
  while (moving < playTo && readings[moving].s == readings[playFrom].s) ++moving;
  ASSERT_LT(moving + 20, playTo) << "the song did not move after it was started";
  const songclock::LineFit line = songclock::Fit(readings, moving, playTo);
  EXPECT_NEAR(line.slope, 1.0, 0.1) << "the song does not run at the device's speed";
  // Frame to frame the song advances as the device does: a step of a whole
  // buffer (10 ms) or a correction one could see is a jump.
  for (size_t i = moving + 1; i < playTo; ++i) {
    if (!readings[i].clean || !readings[i - 1].clean) continue;
    const double ds = readings[i].s - readings[i - 1].s, dt = readings[i].t - readings[i - 1].t;
    EXPECT_NEAR(ds, line.slope * dt, 0.002) << "the song clock jumped at reading " << i;
  }
  for (size_t i = playTo; i < pauseTo; ++i) EXPECT_EQ(readings[i].s, frozen) << "the clock moved while paused";
  EXPECT_GT(readings.back().s, frozen) << "the song did not go on after the resume";
}

}  // namespace

namespace {

// The offset the game hands over holds the song clock, and with it the dancer
// and every judgement, back by that much; the device says how much it holds back.
TEST_F(SdlAudioClockTest, AnOffsetHandedOverHoldsTheSongClockBackByThatMuch) {
  AudioSystem::SetOffsetSource([] { return 200.0; });
  songclock::Probe probe;
  const bool opened = probe.Open();
  if (opened) {
    probe.RunFor(0.3);
    probe.source->Play();
    probe.RunFor(0.6);  // past the scheduled start and the 200 ms held back
    EXPECT_DOUBLE_EQ(probe.device->offsetSeconds(), 0.2);
    const double held = probe.source->time();
    probe.device->SetOffsetMilliseconds(0.0);
    const double own = probe.source->time();
    EXPECT_GT(held, 0.1) << "the song is playing";
    EXPECT_NEAR(own - held, 0.2, 0.002);
  }
  AudioSystem::SetOffsetSource(nullptr);
  if (!opened) GTEST_SKIP() << "SDL's disk audio driver could not be opened";
}

}  // namespace
