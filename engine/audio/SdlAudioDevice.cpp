#include "engine/audio/SdlAudioDevice.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// How fast a changed offset is reached: the song clock runs at most
// this much slower or faster than real time meanwhile, so it never jumps
// and never runs backwards.
constexpr double kOffsetSlewPerSecond = 0.5 * 1000.0;
constexpr int kStartLeadBuffers = 2;
// One-shots are asked for up to a physics step and a frame after their
// moment; two more buffers of lead keep nearly all of them on time.
constexpr int kOneShotLeadBuffers = kStartLeadBuffers + 2;
}  // namespace

SdlAudioDevice::SdlAudioDevice(Settings settings) : settings_(std::move(settings)) {}

SdlAudioDevice::~SdlAudioDevice() { Close(); }

double SdlAudioDevice::HostSeconds() {
  static const double scale = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<double>(SDL_GetPerformanceCounter()) * scale;
}

bool SdlAudioDevice::Open(AudioMixer& mixer) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(fmt::format("audio: SDL audio is not available ({})", SDL_GetError()));
    return false;
  }
  subsystem_ = true;
  mixer_ = &mixer;
  SDL_AudioSpec want{};
  want.freq = settings_.rate > 0 ? settings_.rate : 48000;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(std::clamp(settings_.channels, 1, 8));
  want.samples = static_cast<Uint16>(std::clamp(settings_.bufferFrames, 64, 8192));
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  const char* deviceName = settings_.deviceName.empty() ? nullptr : settings_.deviceName.c_str();
  device_ = SDL_OpenAudioDevice(
      deviceName, 0, &want, &have,
      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    Log::Warning(fmt::format("audio: no output device ({})", SDL_GetError()));
    mixer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    return false;
  }
  rate_ = have.freq;
  channels_ = have.channels;
  bufferFrames_ = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "?";
  framesRendered_ = 0;
  // While the device plays one buffer the callback fills the next: what is
  // heard at a callback is one buffer behind what was handed over.
  clock_.Reset(rate_, bufferFrames_);
  lastHeard_ = -1e300;
  SDL_PauseAudioDevice(device_, 0);
  Log::Info(fmt::format("audio: {} output, {} Hz, {} channels, {} frames per buffer ({:.1f} ms), offset {} ms", driver_,
                        rate_, channels_, bufferFrames_, 1000.0 * bufferFrames_ / rate_, offsetMs_.load()));
  return true;
}

void SdlAudioDevice::Close() {
  if (device_ != 0) {
    if (driver_ == "dummy") {
      // SDL 2.26's dummy driver frees memory it never allocated when its
      // device closes; a paused device calls no callback, so it is left
      // open until the process ends instead.
      SDL_LockAudioDevice(device_);
      SDL_PauseAudioDevice(device_, 1);
      SDL_UnlockAudioDevice(device_);
      device_ = 0;
      subsystem_ = false;
    } else {
      // Returns once no callback is running, so the mixer is safe afterwards.
      SDL_CloseAudioDevice(device_);
      device_ = 0;
    }
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  mixer_ = nullptr;
}

void SdlAudioDevice::Callback(void* self, Uint8* stream, int len) {
  auto* device = static_cast<SdlAudioDevice*>(self);
  const int frameBytes = device->channels_ * static_cast<int>(sizeof(float));
  if (frameBytes <= 0 || len <= 0) return;
  device->Render(reinterpret_cast<float*>(stream), len / frameBytes);
}

void SdlAudioDevice::Render(float* out, int frames) {
  clock_.OnCallback(HostSeconds(), framesRendered_, frames);
  std::span<float> buffer(out, static_cast<size_t>(frames) * static_cast<size_t>(channels_));
  if (mixer_)
    mixer_->Render(buffer, channels_, rate_, framesRendered_);
  else
    std::fill(buffer.begin(), buffer.end(), 0.0f);
  framesRendered_ += frames;
}

void SdlAudioDevice::Tick(double unscaledDeltaTime) {
  double current = offsetMs_.load();
  if (current != targetOffsetMs_) {
    const double dt = std::clamp(std::isfinite(unscaledDeltaTime) ? unscaledDeltaTime : 0.0, 0.0, 0.1);
    const double step = kOffsetSlewPerSecond * dt;
    current = std::fabs(targetOffsetMs_ - current) <= step ? targetOffsetMs_
                                                           : current + (targetOffsetMs_ > current ? step : -step);
    offsetMs_ = current;
  }
}

void SdlAudioDevice::SetOffsetTargetMilliseconds(double ms) {
  if (std::isfinite(ms)) targetOffsetMs_ = ms;
}

void SdlAudioDevice::SetOffsetMilliseconds(double ms) {
  if (!std::isfinite(ms)) return;
  offsetMs_ = ms;
  targetOffsetMs_ = ms;
}

double SdlAudioDevice::startDelaySeconds() const {
  return rate_ > 0 ? (kStartLeadBuffers * bufferFrames_ + clock_.latencyFrames()) / rate_ + offsetMs_.load() / 1000.0
                   : 0.0;
}

double SdlAudioDevice::HeardOutputFrame() const {
  double heard = clock_.HeardFrame(HostSeconds(), offsetMs_.load() * rate_ / 1000.0);
  // The offset may grow while the clock runs; the reading still never goes back.
  if (heard < lastHeard_) heard = lastHeard_;
  lastHeard_ = heard;
  return heard;
}

double SdlAudioDevice::HeardFrames(const MixerChannel& channel) const {
  if (device_ == 0) return channel.main.positionFrames();
  return channel.clock.HeardFrames(channel.main, HeardOutputFrame());
}

void SdlAudioDevice::OnVoiceChanged(MixerChannel& channel) {
  if (device_ == 0) {
    channel.clock.ScheduleStart(-1);
    return;
  }
  // Two buffers after what the device has taken, by the smoothed clock:
  // one is always still to be rendered wherever between two callbacks the
  // call falls, the other absorbs callbacks that come early.
  const double handed = clock_.HandedOverFrame(HostSeconds());
  channel.clock.ScheduleStart(static_cast<int64_t>(std::llround(handed)) + kStartLeadBuffers * bufferFrames_);
}

void SdlAudioDevice::OnOneShotStarted(MixerChannel::OneShot& shot, double secondsAgo) {
  if (device_ == 0) return;
  // A fixed lead, less the time since the moment the shot belongs to: it then
  // sounds a fixed time after that moment. A shot asked for so late that the
  // frame is already rendered starts at once.
  const double handed = clock_.HandedOverFrame(HostSeconds());
  const double ago = std::isfinite(secondsAgo) ? std::clamp(secondsAgo, 0.0, 1.0) : 0.0;
  shot.startFrame = static_cast<int64_t>(std::llround(handed + kOneShotLeadBuffers * bufferFrames_ - ago * rate_));
}

}  // namespace engine
