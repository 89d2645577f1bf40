// AudioMixer: the registry of every audio source's voices, shared by the
// main thread (sources change their voices) and the audio device (which
// advances and renders them, possibly from its own thread). One lock guards
// every channel; hold it through `Lock()` for any access to a channel.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/audio/AudioPlayback.h"
#include "engine/audio/VoiceClock.h"

namespace engine {

// The voices of one audio source: its clip, plus the one-shots it fired.
struct MixerChannel {
  struct OneShot {
    AudioPlayback playback;
    float volumeScale = 1.0f;
  };
  AudioPlayback main;
  std::vector<OneShot> oneShots;
  float volume = 1.0f;
  bool mute = false;
  // Where the listener is in `main` (devices that render ahead use it).
  VoiceClock clock;
};

class AudioMixer {
public:
  // A source that fires one-shots faster than they end keeps at most this
  // many; the oldest is dropped to make room for a new one.
  static constexpr size_t kMaxOneShotsPerChannel = 32;

  std::unique_lock<std::mutex> Lock() const { return std::unique_lock(mutex_); }

  // Registering the same channel twice is harmless.
  void AddChannel(std::shared_ptr<MixerChannel> channel);
  void RemoveChannel(const MixerChannel* channel);
  size_t channelCount() const;

  // Starts a one-shot on `channel` (call with the lock held).
  static void StartOneShot(MixerChannel& channel, std::shared_ptr<const AudioClip> clip, float volumeScale);

  // Moves every playing voice on by `seconds` (the null device's clock).
  void Advance(double seconds);
  // Overwrites `out` with the mix of every playing voice and advances them by
  // the frames rendered (a real device's callback). A device that keeps a
  // song clock passes the output frame the buffer starts at; the voices'
  // clocks then follow what is heard and scheduled starts are honoured.
  void Render(std::span<float> out, int outChannels, int outRate, int64_t firstOutputFrame = -1);
  // Stops every voice of every channel.
  void StopAll();

private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<MixerChannel>> channels_;
};

}  // namespace engine
