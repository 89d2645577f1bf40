/*
 * Mixes the voices of every registered channel into one buffer per bus, scales and measures each
 * bus, then sums them into the output and limits the sum. Voices move on either through Advance or
 * through Render, and both discard one-shots that have stopped. The public members that touch
 * mixer state take the mutex themselves, while StartOneShot, Measure and Limit take no lock and
 * count on the caller holding it. The meter and the limiter's gain carry over from one rendered
 * block to the next.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace engine {

namespace {
// Removal keeps the remaining shots in firing order, which StartOneShot relies on to find the
// oldest at the front.
void DropFinishedOneShots(MixerChannel& channel) {
  auto& shots = channel.oneShots;
  shots.erase(
      std::remove_if(shots.begin(), shots.end(),
                     [](const MixerChannel::OneShot& s) { return s.playback.state() == PlaybackState::Stopped; }),
      shots.end());
}
}  // namespace

// Dividing by the active frames alone keeps pauses from lowering the level. With 2 channels, 100
// active frames and squares adding up to 50, the result is sqrt(50 / 200) = 0.5; a bus that never
// sounded gives 0.
double MixMeter::BusRms(AudioBus bus) const {
  const int b = static_cast<int>(bus);
  const double samples = static_cast<double>(busActiveFrames[b]) * std::max(channels, 1);
  return samples > 0 ? std::sqrt(busSquares[b] / samples) : 0.0;
}

std::string MixMeter::Summary() const {
  // The floor avoids the logarithm of zero and joins up with the curve, since 1e-9 is exactly -180
  // dB.
  auto db = [](double v) { return v > 1e-9 ? 20.0 * std::log10(v) : -180.0; };
  const double seconds = rate > 0 ? static_cast<double>(frames) / rate : 0.0;
  const double music = BusRms(AudioBus::Music), effects = BusRms(AudioBus::Effects);
  const double ms = rate > 0 ? 1000.0 / rate : 0.0;
  return fmt::format(
      "audio mix over {:.1f} s: master peak {:.1f} dBFS ({:.1f} dBFS before the limiter, which turned {:.2f} % "
      "of the frames down, to {:.2f} at most); music {:.1f} dBFS and effects {:.1f} dBFS RMS while sounding "
      "(music {:.1f} dB over effects); {} scheduled starts, {} late (by {:.1f} ms on average, {:.1f} ms at most)",
      seconds, db(masterPeak), db(masterPeakBeforeLimiter),
      frames > 0 ? 100.0 * static_cast<double>(limitedFrames) / static_cast<double>(frames) : 0.0, smallestLimiterGain,
      db(music), db(effects), db(music) - db(effects), scheduledStarts, lateStarts,
      lateStarts > 0 ? static_cast<double>(lateFramesTotal) / static_cast<double>(lateStarts) * ms : 0.0,
      static_cast<double>(lateFramesMax) * ms);
}

void AudioMixer::AddChannel(std::shared_ptr<MixerChannel> channel) {
  if (!channel) return;
  std::lock_guard lock(mutex_);
  // A channel listed twice would be mixed twice and advance at double speed.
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

MixerChannel::OneShot* AudioMixer::StartOneShot(MixerChannel& channel, std::shared_ptr<const AudioClip> clip,
                                                float volumeScale) {
  // Finished shots go first, so a sounding one is cut off only when 32 are still left.
  DropFinishedOneShots(channel);
  if (channel.oneShots.size() >= kMaxOneShotsPerChannel) channel.oneShots.erase(channel.oneShots.begin());
  MixerChannel::OneShot shot{AudioPlayback(std::move(clip)), volumeScale};
  if (!shot.playback.Play()) return nullptr;
  channel.oneShots.push_back(std::move(shot));
  return &channel.oneShots.back();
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
  for (auto& b : busBuffer_) {
    // Buffers never shrink, so they may be longer than this block; that is why the spans below are
    // cut to out.size().
    if (b.size() < out.size()) b.resize(out.size());
    std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(out.size()), 0.0f);
  }
  for (auto& channel : channels_) {
    std::span<float> bus(busBuffer_[static_cast<int>(channel->bus)].data(), out.size());
    // A muted channel is still mixed, at gain 0, so its playhead keeps moving and unmuting does
    // not resume at an old position.
    const float gain = channel->mute ? 0.0f : channel->volume;
    if (firstOutputFrame >= 0) {
      // The clock gives the number of frames to leave silent at the head of the block, and is
      // updated again once the voice has been mixed.
      const size_t skip = channel->clock.BeforeRender(channel->main, firstOutputFrame, outFrames, outRate);
      channel->main.MixInto(bus.subspan(skip * static_cast<size_t>(outChannels)), outChannels, outRate, gain);
      channel->clock.AfterRender(channel->main);
    } else {
      channel->main.MixInto(bus, outChannels, outRate, gain);
    }
    for (auto& shot : channel->oneShots) {
      size_t skip = 0;
      if (shot.startFrame >= 0 && firstOutputFrame >= 0) {
        // For a block of 512 frames starting at 1000, a shot due at 1200 begins after 200 silent
        // frames, one due at 1600 waits for a later block, and one due at 900 starts at once and
        // counts as 100 frames late.
        const int64_t offset = shot.startFrame - firstOutputFrame;
        if (offset >= static_cast<int64_t>(outFrames)) continue;  // not yet
        ++meter_.scheduledStarts;
        if (offset < 0) {
          ++meter_.lateStarts;
          meter_.lateFramesTotal += -offset;
          meter_.lateFramesMax = std::max(meter_.lateFramesMax, -offset);
        } else {
          skip = static_cast<size_t>(offset);
        }
        // Clearing the schedule lets the shot continue from the head of the next block, where it
        // would otherwise be counted as another, late start.
        shot.startFrame = -1;
      }
      shot.playback.MixInto(bus.subspan(skip * static_cast<size_t>(outChannels)), outChannels, outRate,
                            gain * shot.volumeScale);
    }
    DropFinishedOneShots(*channel);
  }
  for (int b = 0; b < kAudioBusCount; ++b) {
    std::span<float> bus(busBuffer_[b].data(), out.size());
    const float g = busGain_[b];
    if (g != 1.0f)
      for (float& v : bus) v *= g;
    // Measuring after the bus gain makes the levels reflect the current bus settings.
    Measure(bus, b, outChannels);
    for (size_t i = 0; i < out.size(); ++i) out[i] += bus[i];
  }
  // Limiting has to follow the sum: two buses peaking at 0.7 each stay under the ceiling alone but
  // can reach 1.4 together.
  Limit(out, outChannels, outRate);
  meter_.frames += static_cast<int64_t>(outFrames);
  meter_.channels = outChannels;
  meter_.rate = outRate;
}

void AudioMixer::Measure(std::span<const float> bus, int b, int outChannels) {
  if (outChannels <= 0) return;
  float peak = meter_.busPeak[b];
  double squares = 0.0;
  int64_t active = 0;
  for (size_t f = 0; f + static_cast<size_t>(outChannels) <= bus.size(); f += static_cast<size_t>(outChannels)) {
    bool sounding = false;
    for (int c = 0; c < outChannels; ++c) {
      const float v = bus[f + static_cast<size_t>(c)];
      const float a = std::fabs(v);
      peak = std::max(peak, a);
      squares += static_cast<double>(v) * v;
      // The threshold, -80 dBFS, keeps faint residue from counting as sound; one channel above it
      // makes the whole frame active.
      sounding = sounding || a > 1e-4f;
    }
    active += sounding ? 1 : 0;
  }
  meter_.busPeak[b] = peak;
  meter_.busSquares[b] += squares;
  meter_.busActiveFrames[b] += active;
}

void AudioMixer::Limit(std::span<float> out, int outChannels, int outRate) {
  if (outChannels <= 0 || outRate <= 0) return;
  // Share of the remaining distance to full gain recovered per frame. At 48000 Hz it is about
  // 1/5760, so after 0.12 s some 37 % of the reduction is left.
  const double release = 1.0 - std::exp(-1.0 / (kLimiterReleaseSeconds * outRate));
  for (size_t f = 0; f + static_cast<size_t>(outChannels) <= out.size(); f += static_cast<size_t>(outChannels)) {
    float peak = 0.0f;
    for (int c = 0; c < outChannels; ++c) {
      float& v = out[f + static_cast<size_t>(c)];
      if (!std::isfinite(v)) v = 0.0f;  // one broken voice must not blow up the speakers
      peak = std::max(peak, std::fabs(v));
    }
    meter_.masterPeakBeforeLimiter = std::max(meter_.masterPeakBeforeLimiter, peak);
    // Recovery comes before the peak check, so a frame that needs a lower gain still gets it in
    // full. A peak of 1.96 needs 0.98 / 1.96 = 0.5, applied to all channels alike to keep their
    // balance.
    limiterGain_ += (1.0 - limiterGain_) * release;
    const double needed = peak > kCeiling ? kCeiling / peak : 1.0;
    if (needed < limiterGain_) limiterGain_ = needed;
    // Recovery only creeps towards 1, so comparing with exactly 1 would go on counting frames long
    // after a peak.
    if (limiterGain_ < 0.9999) ++meter_.limitedFrames;
    meter_.smallestLimiterGain = std::min(meter_.smallestLimiterGain, static_cast<float>(limiterGain_));
    const float g = static_cast<float>(limiterGain_);
    float after = 0.0f;
    for (int c = 0; c < outChannels; ++c) {
      float& v = out[f + static_cast<size_t>(c)];
      // The clamp catches what rounding the gain to float may leave just above the ceiling.
      v = std::clamp(v * g, -kCeiling, kCeiling);
      after = std::max(after, std::fabs(v));
    }
    meter_.masterPeak = std::max(meter_.masterPeak, after);
  }
}

void AudioMixer::SetBusGain(AudioBus bus, float gain) {
  std::lock_guard lock(mutex_);
  // The finite test comes first because clamp would let NaN through; NaN and infinities give 1,
  // while 5 becomes 4.
  busGain_[static_cast<int>(bus)] = std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 1.0f;
}

float AudioMixer::busGain(AudioBus bus) const {
  std::lock_guard lock(mutex_);
  return busGain_[static_cast<int>(bus)];
}

MixMeter AudioMixer::meter() const {
  std::lock_guard lock(mutex_);
  return meter_;
}

void AudioMixer::ResetMeter() {
  std::lock_guard lock(mutex_);
  meter_ = MixMeter{};
}

void AudioMixer::StopAll() {
  std::lock_guard lock(mutex_);
  // Resetting the gain keeps the next sound from starting turned down by an earlier peak. Channels
  // stay registered, and bus gains and the meter are kept.
  limiterGain_ = 1.0;
  for (auto& channel : channels_) {
    channel->main.Stop();
    channel->oneShots.clear();
  }
}

}  // namespace engine
