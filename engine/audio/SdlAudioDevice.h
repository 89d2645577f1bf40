// SdlAudioDevice: the real audio output. It opens an SDL audio device with
// a small buffer (about 10 ms where the driver allows), mixes every playing
// voice from SDL's callback thread and keeps the song clock on what the
// listener hears.
//
// The song clock: the callback times feed an OutputClock (a delay-locked
// loop), which says how many frames the device has taken at any moment;
// what is heard trails that by the device's queue (one buffer) and by the
// player's audio offset (milliseconds, for output that is late such as
// wireless headphones), which the game hands over through the AudioSystem. Each voice's VoiceClock turns
// the heard output frame into the clip position being heard.
//
// Starts and resumes are scheduled two buffers after the call, on the exact
// output frame, so the time from Play/UnPause to sound is the same every
// time and a paused song picks up where it was heard.
//
// Tests and headless machines use SDL's "dummy" or "disk" drivers
// (SDL_AUDIODRIVER), which run the same callback thread on a timer.
#pragma once
#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/OutputClock.h"

namespace engine {

class SdlAudioDevice final : public AudioDevice {
public:
  struct Settings {
    int rate = 48000;
    int channels = 2;
    int bufferFrames = 512;  // 10.7 ms at 48 kHz
    std::string deviceName;  // empty: the system's default output
  };

  SdlAudioDevice() : SdlAudioDevice(Settings{}) {}
  explicit SdlAudioDevice(Settings settings);
  ~SdlAudioDevice() override;

  std::string_view name() const override { return "sdl"; }
  bool Open(AudioMixer& mixer) override;
  void Close() override;
  void Tick(double unscaledDeltaTime) override;
  double HeardFrames(const MixerChannel& channel) const override;
  void OnVoiceChanged(MixerChannel& channel) override;
  void OnOneShotStarted(MixerChannel::OneShot& shot, double secondsAgo) override;

  // What the driver granted.
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  int bufferFrames() const { return bufferFrames_; }
  // Frames handed over but not yet heard, as the clock assumes.
  double latencyFrames() const { return clock_.latencyFrames(); }
  // Seconds from Play or UnPause to the first frame being heard.
  double startDelaySeconds() const;
  // The audio offset in effect (it follows the target gradually).
  double offsetMilliseconds() const { return offsetMs_.load(); }
  double offsetSeconds() const override { return offsetMs_.load() / 1000.0; }
  void SetOffsetTargetMilliseconds(double ms) override;
  void SetOffsetMilliseconds(double ms) override;  // at once
  const std::string& driverName() const { return driver_; }
  // How regular the device's callbacks were (see OutputClock).
  int callbacks() const { return clock_.callbacks(); }
  int disturbedCallbacks() const { return clock_.disturbedCallbacks(); }

  // The host clock the device measures callbacks with, in seconds.
  static double HostSeconds();

private:
  static void Callback(void* self, Uint8* stream, int len);
  void Render(float* out, int frames);
  double HeardOutputFrame() const;

  Settings settings_;
  AudioMixer* mixer_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  int rate_ = 0;
  int channels_ = 0;
  int bufferFrames_ = 0;
  std::string driver_;
  int64_t framesRendered_ = 0;  // audio thread only
  mutable OutputClock clock_;
  std::atomic<double> offsetMs_{0.0};
  double targetOffsetMs_ = 0.0;
  mutable double lastHeard_ = -1e300;  // under the mixer lock
};

}  // namespace engine
