#include "engine/audio/AudioSystem.h"

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace engine {

void NullAudioDevice::Tick(double unscaledDeltaTime) {
  if (mixer_) mixer_->Advance(unscaledDeltaTime);
}

namespace {
struct AudioState {
  AudioMixer mixer;
  std::unique_ptr<AudioDevice> device;
  std::function<double()> offsetSource;
};

// Never destroyed: sources held by static objects may unregister during
// process exit, after function-local statics would already be gone.
AudioState& State() {
  static AudioState* state = [] {
    auto* s = new AudioState;
    s->device = std::make_unique<NullAudioDevice>();
    s->device->Open(s->mixer);
    return s;
  }();
  return *state;
}
double OffsetMilliseconds(const AudioState& s) { return s.offsetSource ? s.offsetSource() : 0.0; }
}  // namespace

void AudioSystem::Tick(double unscaledDeltaTime) {
  if (!(unscaledDeltaTime > 0)) return;
  AudioState& s = State();
  s.device->SetOffsetTargetMilliseconds(OffsetMilliseconds(s));
  s.device->Tick(unscaledDeltaTime);
}

void AudioSystem::SetOffsetSource(std::function<double()> milliseconds) {
  State().offsetSource = std::move(milliseconds);
}

void AudioSystem::SetDevice(std::unique_ptr<AudioDevice> device) {
  AudioState& s = State();
  s.device->Close();
  // A device that rendered sound reports what it played.
  if (const MixMeter m = s.mixer.meter(); m.frames > 0) Log::Info(m.Summary());
  s.mixer.ResetMeter();
  if (!device) device = std::make_unique<NullAudioDevice>();
  // A song starts on the right clock from the device's first callback.
  device->SetOffsetMilliseconds(OffsetMilliseconds(s));
  if (!device->Open(s.mixer)) {
    Log::Warning(
        fmt::format("AudioSystem: the {} audio device did not start; playing on the null device", device->name()));
    device = std::make_unique<NullAudioDevice>();
    device->Open(s.mixer);
  }
  s.device = std::move(device);
}

AudioDevice& AudioSystem::device() { return *State().device; }
AudioMixer& AudioSystem::mixer() { return State().mixer; }

void AudioSystem::Reset() {
  AudioState& s = State();
  if (!dynamic_cast<NullAudioDevice*>(s.device.get())) SetDevice(nullptr);
  s.mixer.StopAll();
}

}  // namespace engine
