/*
 * Keeps a fractional playhead in clip frames and moves it in one of two ways: Advance by elapsed
 * seconds, MixInto by the output frames it renders. Using both for the same stretch of time would
 * move the voice twice. MixInto gets its sound through OutputValue, which maps channels, and
 * SampleAt, which interpolates between frames.
 */
#include "engine/audio/AudioPlayback.h"

#include <algorithm>
#include <cmath>

namespace engine {

void AudioPlayback::SetClip(std::shared_ptr<const AudioClip> clip) {
  if (clip == clip_) return;
  clip_ = std::move(clip);
  state_ = PlaybackState::Stopped;
  position_ = 0.0;
}

bool AudioPlayback::Play() {
  if (!clip_ || clip_->samples() <= 0) return false;
  if (state_ == PlaybackState::Playing) position_ = 0.0;
  state_ = PlaybackState::Playing;
  return true;
}

void AudioPlayback::Pause() {
  if (state_ == PlaybackState::Playing) state_ = PlaybackState::Paused;
}

void AudioPlayback::UnPause() {
  if (state_ == PlaybackState::Paused) state_ = PlaybackState::Playing;
}

void AudioPlayback::Stop() {
  state_ = PlaybackState::Stopped;
  position_ = 0.0;
}

double AudioPlayback::time() const {
  if (!clip_ || clip_->frequency() <= 0) return 0.0;
  return position_ / clip_->frequency();
}

void AudioPlayback::SeekSeconds(double seconds) {
  if (!clip_) return;
  SeekFrames(seconds * clip_->frequency());
}

void AudioPlayback::SeekFrames(double frames) {
  if (!clip_) return;
  // std::clamp lets NaN through, and SampleAt could not turn it into a frame index. Infinity also
  // goes to frame 0, not to the end.
  if (!std::isfinite(frames)) frames = 0.0;
  position_ = std::clamp(frames, 0.0, static_cast<double>(clip_->samples()));
}

bool AudioPlayback::Advance(double seconds) {
  if (state_ != PlaybackState::Playing || !clip_) return false;
  const double frames = clip_->samples();
  if (frames <= 0) {
    Stop();
    return true;
  }
  // Zero, negative or non-finite time moves nothing, yet the end test below still runs, so a voice
  // seeked to its end stops.
  if (std::isfinite(seconds) && seconds > 0) position_ += seconds * clip_->frequency();
  if (position_ < frames) return false;
  if (loop_) {
    // Keeps the overshoot: in a 100-frame clip, 250 wraps to 50.
    position_ = std::fmod(position_, frames);
    return false;
  }
  Stop();
  return true;
}

float AudioPlayback::SampleAt(double pos, int ch) const {
  const int64_t frames = clip_->samples();
  const int channels = clip_->channels();
  // Frames a background decode has not reached yet play as silence.
  const auto data = clip_->decodedSoFar();
  const int64_t i0 = std::min<int64_t>(static_cast<int64_t>(pos), frames - 1);
  // In a 10-frame clip, position 9.25 blends frame 9 with frame 0 when looping, otherwise with
  // itself.
  const int64_t i1 = i0 + 1 < frames ? i0 + 1 : (loop_ ? 0 : i0);
  const size_t at0 = static_cast<size_t>(i0 * channels + ch), at1 = static_cast<size_t>(i1 * channels + ch);
  const float a = at0 < data.size() ? data[at0] : 0.0f;
  const float b = at1 < data.size() ? data[at1] : 0.0f;
  const float frac = static_cast<float>(pos - static_cast<double>(i0));
  return a + (b - a) * frac;
}

float AudioPlayback::OutputValue(double pos, int outChannel, int outChannels) const {
  const int clipChannels = clip_->channels();
  if (clipChannels == 1) return SampleAt(pos, 0);
  if (outChannels == 1) {
    float sum = 0.0f;
    for (int c = 0; c < clipChannels; ++c) sum += SampleAt(pos, c);
    return sum / static_cast<float>(clipChannels);
  }
  return SampleAt(pos, outChannel % clipChannels);
}

bool AudioPlayback::MixInto(std::span<float> out, int outChannels, int outRate, float gain) {
  if (state_ != PlaybackState::Playing || !clip_ || outChannels <= 0 || outRate <= 0) return false;
  const double frames = clip_->samples();
  if (frames <= 0) {
    Stop();
    return true;
  }
  // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz output steps by 0.5.
  const double step = static_cast<double>(clip_->frequency()) / outRate;
  const size_t outFrames = out.size() / static_cast<size_t>(outChannels);
  // Positions are computed from the start of the buffer rather than summed
  // frame by frame, so a long buffer does not drift.
  double start = position_;
  size_t first = 0;
  for (size_t i = 0; i < outFrames; ++i) {
    double pos = start + static_cast<double>(i - first) * step;
    if (pos >= frames) {
      if (!loop_) {
        Stop();
        return true;
      }
      // `start` and `first` move together, so later positions count from the wrap. With 10 frames,
      // step 1 and start 8, i = 2 reaches 10 and wraps to 0, and i = 3 gives 1.
      start = std::fmod(pos, frames);
      first = i;
      pos = start;
    }
    // Zero gain skips only the sampling; the playhead still moves.
    if (gain != 0.0f) {
      float* frame = out.data() + i * static_cast<size_t>(outChannels);
      for (int c = 0; c < outChannels; ++c) frame[c] += gain * OutputValue(pos, c, outChannels);
    }
  }
  position_ = start + static_cast<double>(outFrames - first) * step;
  // The loop tests only positions it renders, so the one after the last can still reach the end.
  if (position_ >= frames) {
    if (!loop_) {
      Stop();
      return true;
    }
    position_ = std::fmod(position_, frames);
  }
  return false;
}

}  // namespace engine
