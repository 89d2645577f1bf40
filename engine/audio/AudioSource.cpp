/*
 * Connects a component to the mixer through a MixerChannel that it shares with it. The component's
 * own fields hold the settings; setters write both the field and the channel, and Connect copies
 * all of them across before the channel is registered. Changes to the channel's voices are made
 * under the mixer lock, because the mixer may be rendering them. After starting, resuming, pausing
 * or seeking the main voice, the device is told so that it can reschedule, and time is read back
 * from the device as the position heard. Enabling connects the source, and disabling or destroying
 * it disconnects.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "engine/audio/AudioClipField.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

AudioSource::AudioSource() : channel_(std::make_shared<MixerChannel>()) {}

// The copy gets a channel of its own, and connected_ keeps its default of false, so it is
// registered separately from the original. Voices, playhead and one-shots stay behind; apart from
// the bus, the settings reach the new channel in Connect.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour(other),
      playOnAwake(other.playOnAwake),
      clip_(other.clip_),
      loop_(other.loop_),
      volume_(other.volume_),
      mute_(other.mute_),
      bus_(other.bus_),
      channel_(std::make_shared<MixerChannel>()) {
  channel_->bus = bus_;
}

AudioSource::~AudioSource() { Disconnect(); }

void AudioSource::RegisterType() {
  ComponentRegistry::Register<AudioSource>("AudioSource")
      .Field("clip", &AudioSource::clip_)
      .Field("loop", &AudioSource::loop_)
      .Field("volume", &AudioSource::volume_)
      .Field("mute", &AudioSource::mute_)
      .Field("playOnAwake", &AudioSource::playOnAwake);
}

// Needs an object that is active in its hierarchy, an enabled component and no pending
// destruction. The warning falls back to the component's own name when there is no object.
bool AudioSource::CanPlay(const char* operation) const {
  const GameObject* go = gameObject();
  if (go && go->activeInHierarchy() && enabled() && !destroyPending()) return true;
  Log::Warning(
      fmt::format("AudioSource.{}: cannot play a disabled audio source (\"{}\")", operation, go ? go->name : name));
  return false;
}

// The caller must hold the mixer lock. Pushing to a playing channel is harmless, since SetClip
// ignores the clip it already has.
void AudioSource::PushSettingsLocked() {
  // Documents write the fields directly, so they are checked here too.
  volume_ = std::isfinite(volume_) ? std::clamp(volume_, 0.0f, 1.0f) : 1.0f;
  channel_->main.SetClip(clip_);
  channel_->main.SetLoop(loop_);
  channel_->volume = volume_;
  channel_->mute = mute_;
  channel_->bus = bus_;
}

// The lock is released before AddChannel is called. Repeated calls refresh the settings, while
// connected_ keeps the channel from being added twice.
void AudioSource::Connect() {
  {
    auto lock = AudioSystem::mixer().Lock();
    PushSettingsLocked();
  }
  if (!connected_) {
    AudioSystem::mixer().AddChannel(channel_);
    connected_ = true;
  }
}

// Voices are stopped first, so the channel holds nothing playing when it leaves the mixer; a later
// Connect starts from silence at position 0.
void AudioSource::Disconnect() {
  {
    auto lock = AudioSystem::mixer().Lock();
    channel_->main.Stop();
    channel_->oneShots.clear();
  }
  if (connected_) {
    AudioSystem::mixer().RemoveChannel(channel_.get());
    connected_ = false;
  }
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  clip_ = std::move(clip);
  auto lock = AudioSystem::mixer().Lock();
  channel_->main.SetClip(clip_);
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  auto lock = AudioSystem::mixer().Lock();
  channel_->main.SetLoop(loop);
}

void AudioSource::SetVolume(float volume) {
  // Checked before clamping because std::clamp would let a NaN through.
  if (!std::isfinite(volume)) {
    Log::Warning(fmt::format("AudioSource.volume: {} is not a volume; keeping {}", volume, volume_));
    return;
  }
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  auto lock = AudioSystem::mixer().Lock();
  channel_->volume = volume_;
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  auto lock = AudioSystem::mixer().Lock();
  channel_->mute = mute;
}

void AudioSource::Play() {
  if (!CanPlay("Play")) return;
  if (!clip_) {
    Log::Warning(fmt::format("AudioSource.Play: \"{}\" has no clip to play", gameObject()->name));
    return;
  }
  // Connect takes and releases the mixer lock itself, so it has to come before the lock below.
  Connect();
  auto lock = AudioSystem::mixer().Lock();
  channel_->main.Play();
  AudioSystem::device().OnVoiceChanged(*channel_);
  // Wakes one-shots that an earlier Pause froze; those already playing are not affected.
  for (auto& shot : channel_->oneShots) shot.playback.UnPause();
}

void AudioSource::Pause() {
  auto lock = AudioSystem::mixer().Lock();
  // The playhead runs ahead of the sound on a real device: a paused clip
  // stays where it was heard, and resumes from there.
  const double heard = AudioSystem::device().HeardFrames(*channel_);
  // Read before Pause changes the state. Only a voice that was really playing is moved back to the
  // heard position; a stopped or already paused one keeps its playhead.
  const bool wasPlaying = channel_->main.isPlaying();
  channel_->main.Pause();
  if (wasPlaying) {
    channel_->main.SeekFrames(heard);
    AudioSystem::device().OnVoiceChanged(*channel_);
  }
  for (auto& shot : channel_->oneShots) shot.playback.Pause();
}

void AudioSource::UnPause() {
  auto lock = AudioSystem::mixer().Lock();
  channel_->main.UnPause();
  AudioSystem::device().OnVoiceChanged(*channel_);
  for (auto& shot : channel_->oneShots) shot.playback.UnPause();
}

void AudioSource::Stop() {
  auto lock = AudioSystem::mixer().Lock();
  // The channel stays registered, so a later Play needs no new AddChannel.
  channel_->main.Stop();
  channel_->oneShots.clear();
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale, double secondsAgo) {
  if (!clip) {
    Log::Warning("AudioSource.PlayOneShot: no clip given");
    return;
  }
  if (!CanPlay("PlayOneShot")) return;
  // An unusable scale turns into silence instead of an error; NaN, infinity and -0.5 all become 0.
  if (!std::isfinite(volumeScale) || volumeScale < 0.0f) volumeScale = 0.0f;
  Connect();
  auto lock = AudioSystem::mixer().Lock();
  // StartOneShot may yield no shot, and then the device has nothing to schedule.
  if (MixerChannel::OneShot* shot = AudioMixer::StartOneShot(*channel_, std::move(clip), volumeScale))
    AudioSystem::device().OnOneShotStarted(*shot, secondsAgo);
}

void AudioSource::SetBus(AudioBus bus) {
  bus_ = bus;
  auto lock = AudioSystem::mixer().Lock();
  channel_->bus = bus;
}

bool AudioSource::isPlaying() const {
  auto lock = AudioSystem::mixer().Lock();
  return channel_->main.isPlaying();
}

float AudioSource::time() const {
  auto lock = AudioSystem::mixer().Lock();
  // Uses the channel's clip rather than clip_, so the frequency belongs to the clip whose frames
  // are being measured.
  const auto& clip = channel_->main.clip();
  if (!clip || clip->frequency() <= 0) return 0.0f;
  return static_cast<float>(AudioSystem::device().HeardFrames(*channel_) / clip->frequency());
}

void AudioSource::SetTime(float seconds) {
  if (!clip_) return;
  if (!std::isfinite(seconds)) {
    Log::Warning(fmt::format("AudioSource.time: {} is not a time; the playhead stays", seconds));
    return;
  }
  // This only warns; the clamping happens in SeekFrames. Seeking to 12 s in a 10 s clip logs the
  // message and lands on the clip's end.
  if (seconds < 0.0f || seconds > clip_->length())
    Log::Warning(fmt::format("AudioSource.time: {} s is outside clip \"{}\" ({} s); clamped", seconds, clip_->name(),
                             clip_->length()));
  auto lock = AudioSystem::mixer().Lock();
  // A clip loaded from a document sits only in clip_ until Connect runs. Without this line a seek
  // made before then would find no clip in the channel and be lost.
  channel_->main.SetClip(clip_);
  channel_->main.SeekSeconds(seconds);
  AudioSystem::device().OnVoiceChanged(*channel_);
}

int AudioSource::timeSamples() const {
  auto lock = AudioSystem::mixer().Lock();
  const double heard = AudioSystem::device().HeardFrames(*channel_);
  // Limited to INT_MAX before the cast, since converting a larger double to int is undefined.
  // Rounds down, so 99.9 reads as 99.
  return static_cast<int>(std::min<double>(std::floor(heard), INT_MAX));
}

void AudioSource::SetTimeSamples(int frames) {
  if (!clip_) return;
  if (frames < 0 || frames > clip_->samples())
    Log::Warning(fmt::format("AudioSource.timeSamples: {} is outside clip \"{}\" ({} frames); clamped", frames,
                             clip_->name(), clip_->samples()));
  auto lock = AudioSystem::mixer().Lock();
  channel_->main.SetClip(clip_);
  channel_->main.SeekFrames(frames);
  AudioSystem::device().OnVoiceChanged(*channel_);
}

// Finished shots may still be in the list, so the state is checked instead of taking the list's
// size.
int AudioSource::oneShotCount() const {
  auto lock = AudioSystem::mixer().Lock();
  return static_cast<int>(
      std::count_if(channel_->oneShots.begin(), channel_->oneShots.end(),
                    [](const MixerChannel::OneShot& s) { return s.playback.state() != PlaybackState::Stopped; }));
}

void AudioSource::OnEnable() {
  Connect();
  // The clip test avoids Play's warning for a source that has none. Play connects again, which
  // only refreshes the settings.
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() { Disconnect(); }

}  // namespace engine
