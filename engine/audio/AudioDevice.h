// AudioDevice: where the mix goes. The null device plays nothing and moves
// every voice on by the simulated frame time, so headless runs and tests get
// a song clock that is exact and repeatable. A real output device opens
// its stream in Open, renders from its callback with AudioMixer::Render
// (which advances the voices by the frames it consumed) and uses Tick for
// main-thread bookkeeping such as latency correction.
#pragma once
#include <string_view>

#include "engine/audio/AudioMixer.h"

namespace engine {

class AudioDevice {
public:
  virtual ~AudioDevice() = default;
  virtual std::string_view name() const = 0;
  // Starts output from `mixer`, which outlives the device's use of it.
  // Returns false (after logging why) when the device cannot start; the
  // audio system then keeps the null device.
  virtual bool Open(AudioMixer& mixer) = 0;
  // Stops output; no mixer call may be in flight when it returns.
  virtual void Close() = 0;
  // Once per frame on the main thread with the frame's unscaled seconds.
  virtual void Tick(double unscaledDeltaTime) = 0;
  // The position of `channel`'s clip, in clip frames, that the listener
  // hears now (called with the mixer's lock held). A device that renders
  // ahead corrects for its output latency; by default it is the playhead.
  virtual double HeardFrames(const MixerChannel& channel) const { return channel.main.positionFrames(); }
  // The game started, paused, resumed or moved `channel`'s clip (called with
  // the mixer's lock held), so a device can schedule the change.
  virtual void OnVoiceChanged(MixerChannel& /*channel*/) {}
  // The game fired `shot` (lock held); it was due `secondsAgo` seconds ago
  // (a hit found a physics step after it happened). A device that renders
  // ahead sets the shot's start frame so that starts keep the same distance
  // to the moments they belong to, whenever between two callbacks they come.
  virtual void OnOneShotStarted(MixerChannel::OneShot& /*shot*/, double /*secondsAgo*/) {}
  // Seconds the heard position (HeardFrames) is held back now for the
  // player's audio-offset setting; 0 on a device that applies none. Adding
  // it to a song-clock reading gives the output's own reckoning of what
  // sounds, without the player's correction.
  virtual double offsetSeconds() const { return 0.0; }
  // The player's audio offset in milliseconds, as the game hands it over: a
  // target reached gradually while the clock runs, or a value taken at once
  // (before Open, or when a jump is wanted). A device that applies no offset
  // ignores both.
  virtual void SetOffsetTargetMilliseconds(double /*ms*/) {}
  virtual void SetOffsetMilliseconds(double /*ms*/) {}
};

class NullAudioDevice final : public AudioDevice {
public:
  std::string_view name() const override { return "null"; }
  bool Open(AudioMixer& mixer) override {
    mixer_ = &mixer;
    return true;
  }
  void Close() override { mixer_ = nullptr; }
  void Tick(double unscaledDeltaTime) override;

private:
  AudioMixer* mixer_ = nullptr;
};

}  // namespace engine
