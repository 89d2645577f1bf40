// AudioMixer: the registry of every audio source's voices, shared by the
// main thread (sources change their voices) and the audio device (which
// advances and renders them, possibly from its own thread). One lock guards
// every channel; hold it through `Lock()` for any access to a channel.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioBus.h"
#include "engine/audio/AudioPlayback.h"
#include "engine/audio/VoiceClock.h"

namespace engine {

// The voices of one audio source: its clip, plus the one-shots it fired.
struct MixerChannel {
  struct OneShot {
    AudioPlayback playback;
    float volumeScale = 1.0f;
    // Output frame the shot begins at (a device that renders ahead places
    // it mid-block); -1 once it sounds, or on devices that do not schedule.
    int64_t startFrame = -1;
  };
  AudioPlayback main;
  std::vector<OneShot> oneShots;
  float volume = 1.0f;
  bool mute = false;
  AudioBus bus = AudioBus::Music;
  // Where the listener is in `main` (devices that render ahead use it).
  VoiceClock clock;
};

// What the mixer measured since the last reset: levels per bus before the
// master gain and the limiter, the master peak after them, and how well
// scheduled one-shots kept their start frame.
struct MixMeter {
  int64_t frames = 0;
  int channels = 0;
  int rate = 0;
  float busPeak[kAudioBusCount] = {0.0f, 0.0f};
  double busSquares[kAudioBusCount] = {0.0, 0.0};    // summed over every sample
  int64_t busActiveFrames[kAudioBusCount] = {0, 0};  // frames in which the bus was not silent
  float masterPeakBeforeLimiter = 0.0f;
  float masterPeak = 0.0f;
  int64_t limitedFrames = 0;  // frames the limiter turned down
  float smallestLimiterGain = 1.0f;
  int64_t scheduledStarts = 0;  // one-shots started on a scheduled frame
  int64_t lateStarts = 0;       // ... of which the frame had already been rendered
  int64_t lateFramesTotal = 0;
  int64_t lateFramesMax = 0;

  // Root mean square of `bus` over the frames in which it sounded.
  double BusRms(AudioBus bus) const;
  // One line for the log: peaks, levels, the limiter and the scheduled starts.
  std::string Summary() const;
};

class AudioMixer {
public:
  // The limiter's ceiling: no output sample is ever further from zero.
  static constexpr float kCeiling = 0.98f;
  // How fast the limiter lets the gain come back after a peak.
  static constexpr double kLimiterReleaseSeconds = 0.12;

  // A source that fires one-shots faster than they end keeps at most this
  // many; the oldest is dropped to make room for a new one.
  static constexpr size_t kMaxOneShotsPerChannel = 32;

  std::unique_lock<std::mutex> Lock() const { return std::unique_lock(mutex_); }

  // Registering the same channel twice is harmless.
  void AddChannel(std::shared_ptr<MixerChannel> channel);
  void RemoveChannel(const MixerChannel* channel);
  size_t channelCount() const;

  // Starts a one-shot on `channel` (call with the lock held). Returns the
  // new shot, valid until the channel's shots change; nullptr for an empty clip.
  static MixerChannel::OneShot* StartOneShot(MixerChannel& channel, std::shared_ptr<const AudioClip> clip,
                                             float volumeScale);

  // Moves every playing voice on by `seconds` (the null device's clock).
  void Advance(double seconds);
  // Overwrites `out` with the mix of every playing voice and advances them by
  // the frames rendered (a real device's callback). A device that keeps a
  // song clock passes the output frame the buffer starts at; the voices'
  // clocks then follow what is heard and scheduled starts are honoured.
  void Render(std::span<float> out, int outChannels, int outRate, int64_t firstOutputFrame = -1);
  // Stops every voice of every channel.
  void StopAll();

  // Gain of every channel on `bus` (clamped to 0..4; 1 leaves it as it is).
  void SetBusGain(AudioBus bus, float gain);
  float busGain(AudioBus bus) const;
  MixMeter meter() const;
  void ResetMeter();

private:
  // Turns `out` down wherever it would pass the ceiling: the gain drops at
  // once to what the loudest sample of a frame needs and recovers smoothly.
  void Limit(std::span<float> out, int outChannels, int outRate);
  void Measure(std::span<const float> bus, int b, int outChannels);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<MixerChannel>> channels_;
  float busGain_[kAudioBusCount] = {1.0f, 1.0f};
  std::vector<float> busBuffer_[kAudioBusCount];  // grows once, reused by every render
  double limiterGain_ = 1.0;
  MixMeter meter_;
};

}  // namespace engine
