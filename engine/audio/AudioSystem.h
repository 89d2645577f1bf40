// AudioSystem: owner of the output device and of the mixer that every
// AudioSource registers its voices with. The frame loop calls Tick once per
// frame, before input, with the frame's unscaled seconds: audio keeps time
// with the host clock, not with Time::timeScale.
#pragma once
#include <functional>
#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"

namespace engine {

class AudioSystem {
public:
  static void Tick(double unscaledDeltaTime);

  // Closes the current device and opens `device` (nullptr: the null
  // device). A device that fails to open is dropped for the null device.
  static void SetDevice(std::unique_ptr<AudioDevice> device);
  static AudioDevice& device();
  static AudioMixer& mixer();

  // Where the player's audio offset (milliseconds the output is heard late)
  // comes from: the game owns that setting and its range, the device only
  // applies what it is handed. Asked once per frame and when a device opens;
  // without a source the offset is 0.
  static void SetOffsetSource(std::function<double()> milliseconds);

  // Stops every voice and goes back to the null device (tests, shutdown).
  static void Reset();
};

}  // namespace engine
