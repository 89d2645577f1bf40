#include "engine/audio/AudioMixer.h"

#include <algorithm>

namespace engine {

namespace {
void DropFinishedOneShots(MixerChannel& channel) {
  auto& shots = channel.oneShots;
  shots.erase(std::remove_if(shots.begin(), shots.end(),
                             [](const MixerChannel::OneShot& s) {
                               return s.playback.state() == PlaybackState::Stopped;
                             }),
              shots.end());
}
}  // namespace

void AudioMixer::AddChannel(std::shared_ptr<MixerChannel> channel) {
  if (!channel) return;
  std::lock_guard lock(mutex_);
  if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
    channels_.push_back(std::move(channel));
}

void AudioMixer::RemoveChannel(const MixerChannel* channel) {
  std::lock_guard lock(mutex_);
  channels_.erase(std::remove_if(channels_.begin(), channels_.end(),
                                 [&](const std::shared_ptr<MixerChannel>& c) { return c.get() == channel; }),
                  channels_.end());
}

size_t AudioMixer::channelCount() const {
  std::lock_guard lock(mutex_);
  return channels_.size();
}

void AudioMixer::StartOneShot(MixerChannel& channel, std::shared_ptr<const AudioClip> clip, float volumeScale) {
  DropFinishedOneShots(channel);
  if (channel.oneShots.size() >= kMaxOneShotsPerChannel) channel.oneShots.erase(channel.oneShots.begin());
  MixerChannel::OneShot shot{AudioPlayback(std::move(clip)), volumeScale};
  if (shot.playback.Play()) channel.oneShots.push_back(std::move(shot));
}

void AudioMixer::Advance(double seconds) {
  std::lock_guard lock(mutex_);
  for (auto& channel : channels_) {
    channel->main.Advance(seconds);
    for (auto& shot : channel->oneShots) shot.playback.Advance(seconds);
    DropFinishedOneShots(*channel);
  }
}

void AudioMixer::Render(std::span<float> out, int outChannels, int outRate, int64_t firstOutputFrame) {
  std::fill(out.begin(), out.end(), 0.0f);
  std::lock_guard lock(mutex_);
  const size_t outFrames = outChannels > 0 ? out.size() / static_cast<size_t>(outChannels) : 0;
  for (auto& channel : channels_) {
    const float gain = channel->mute ? 0.0f : channel->volume;
    if (firstOutputFrame >= 0) {
      const size_t skip = channel->clock.BeforeRender(channel->main, firstOutputFrame, outFrames, outRate);
      channel->main.MixInto(out.subspan(skip * static_cast<size_t>(outChannels)), outChannels, outRate, gain);
      channel->clock.AfterRender(channel->main);
    } else {
      channel->main.MixInto(out, outChannels, outRate, gain);
    }
    for (auto& shot : channel->oneShots) shot.playback.MixInto(out, outChannels, outRate, gain * shot.volumeScale);
    DropFinishedOneShots(*channel);
  }
}

void AudioMixer::StopAll() {
  std::lock_guard lock(mutex_);
  for (auto& channel : channels_) {
    channel->main.Stop();
    channel->oneShots.clear();
  }
}

}  // namespace engine
