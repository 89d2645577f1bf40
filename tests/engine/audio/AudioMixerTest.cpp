// The master bus: staged bus gains, the limiter that keeps every sample
// inside full scale however loud the voices add up, the meter, and one-shots
// that begin on the output frame they were scheduled for.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/AudioMixer.h"

using namespace engine;

namespace {

constexpr int kRate = 48000;

// `seconds` of a sine at `amplitude` (stereo), a stand-in for a loud song.
std::shared_ptr<const AudioClip> Tone(float amplitude, double hz, double seconds = 1.0) {
  const int frames = static_cast<int>(seconds * kRate);
  std::vector<float> v(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const float s = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / kRate));
    v[2 * static_cast<size_t>(i)] = s;
    v[2 * static_cast<size_t>(i) + 1] = -s;
  }
  return AudioClip::Create("tone", 2, kRate, std::move(v));
}

std::shared_ptr<MixerChannel> Playing(AudioMixer& mixer, std::shared_ptr<const AudioClip> clip, AudioBus bus) {
  auto channel = std::make_shared<MixerChannel>();
  channel->main.SetClip(std::move(clip));
  channel->main.Play();
  channel->bus = bus;
  mixer.AddChannel(channel);
  return channel;
}

float Peak(const std::vector<float>& v) {
  float p = 0.0f;
  for (float x : v) p = std::max(p, std::fabs(x));
  return p;
}

TEST(AudioMixerTest, ALoudMixNeverLeavesFullScaleAndQuietPassagesAreUntouched) {
  AudioMixer mixer;
  // Two songs at full scale and a burst of effects: four times full scale summed.
  auto a = Playing(mixer, Tone(1.0f, 220), AudioBus::Music);
  auto b = Playing(mixer, Tone(1.0f, 330), AudioBus::Music);
  auto fx = Playing(mixer, Tone(0.0f, 440), AudioBus::Effects);
  {
    auto lock = mixer.Lock();
    for (int i = 0; i < 8; ++i) AudioMixer::StartOneShot(*fx, Tone(0.9f, 880 + 40 * i, 0.2), 1.0f);
  }
  std::vector<float> block(512 * 2);
  float worst = 0.0f;
  for (int i = 0; i < 40; ++i) {
    mixer.Render(block, 2, kRate);
    worst = std::max(worst, Peak(block));
  }
  EXPECT_LE(worst, AudioMixer::kCeiling) << "a sample left full scale";
  EXPECT_GT(worst, 0.9f) << "the limiter turns down, it does not mute";
  const MixMeter loud = mixer.meter();
  EXPECT_GT(loud.masterPeakBeforeLimiter, 2.0f);
  EXPECT_LE(loud.masterPeak, AudioMixer::kCeiling);
  EXPECT_GT(loud.limitedFrames, 0);

  // Quiet music alone: once the limiter has recovered, the samples are the voice's own.
  mixer.RemoveChannel(a.get());
  mixer.RemoveChannel(b.get());
  mixer.RemoveChannel(fx.get());
  auto quiet = Playing(mixer, Tone(0.25f, 220, 2.0), AudioBus::Music);
  for (int i = 0; i < 60; ++i) mixer.Render(block, 2, kRate);  // 0.64 s: over five release times
  const double before = quiet->main.positionFrames();
  mixer.Render(block, 2, kRate);
  for (size_t f = 0; f < 512; f += 37) {
    const double expected = 0.25 * std::sin(2.0 * M_PI * 220 * (before + static_cast<double>(f)) / kRate);
    EXPECT_NEAR(block[2 * f], expected, 2e-3) << "frame " << f;
  }
}

TEST(AudioMixerTest, BusGainsStageTheMixAndTheMeterReadsEachBusAfterItsGain) {
  AudioMixer mixer;
  Playing(mixer, Tone(0.5f, 220), AudioBus::Music);
  Playing(mixer, Tone(0.5f, 660), AudioBus::Effects);
  mixer.SetBusGain(AudioBus::Effects, 0.25f);
  std::vector<float> block(480 * 2);
  for (int i = 0; i < 50; ++i) mixer.Render(block, 2, kRate);
  const MixMeter m = mixer.meter();
  // A sine's RMS is its amplitude / sqrt 2.
  EXPECT_NEAR(m.BusRms(AudioBus::Music), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(m.BusRms(AudioBus::Effects), 0.125 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(m.busPeak[static_cast<int>(AudioBus::Effects)], 0.125f, 0.005f);
  EXPECT_EQ(m.limitedFrames, 0) << "0.625 at most: nothing to limit";
  EXPECT_NE(m.Summary().find("music 12.0 dB over effects"), std::string::npos) << m.Summary();

  mixer.SetBusGain(AudioBus::Music, std::nanf(""));
  EXPECT_EQ(mixer.busGain(AudioBus::Music), 1.0f) << "a broken gain setting plays at unity";
  mixer.SetBusGain(AudioBus::Music, -2.0f);
  EXPECT_EQ(mixer.busGain(AudioBus::Music), 0.0f);
}

TEST(AudioMixerTest, AScheduledOneShotBeginsOnItsFrameAndALateOneIsCounted) {
  AudioMixer mixer;
  auto fx = Playing(mixer, Tone(0.0f, 1), AudioBus::Effects);
  // A click of constant value: its first non-zero output frame is its start.
  auto click = AudioClip::Create("click", 1, kRate, std::vector<float>(100, 0.5f));
  {
    auto lock = mixer.Lock();
    AudioMixer::StartOneShot(*fx, click, 1.0f)->startFrame = 1000 + 700;  // inside the second block
    AudioMixer::StartOneShot(*fx, click, 1.0f)->startFrame = 400;         // already rendered: late
  }
  std::vector<float> block(512 * 2);
  std::vector<int64_t> starts;
  for (int64_t first = 1000; first < 1000 + 3 * 512; first += 512) {
    mixer.Render(block, 2, kRate, first);
    for (size_t f = 0; f < 512; ++f) {
      const bool on = block[2 * f] > 0.0f;
      const bool wasOn = f > 0 ? block[2 * (f - 1)] > 0.0f : false;
      if (on && !wasOn && (starts.empty() || first + static_cast<int64_t>(f) > starts.back() + 50))
        starts.push_back(first + static_cast<int64_t>(f));
    }
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], 1000) << "the late shot starts at once";
  EXPECT_EQ(starts[1], 1700) << "the scheduled shot starts on its frame, mid-block";
  const MixMeter m = mixer.meter();
  EXPECT_EQ(m.scheduledStarts, 2);
  EXPECT_EQ(m.lateStarts, 1);
  EXPECT_EQ(m.lateFramesMax, 600);
}

}  // namespace
