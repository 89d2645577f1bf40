// AudioPlayback: where one voice is in its clip and whether it moves. It is
// the device-independent heart of an AudioSource: the null device advances
// it by simulated seconds, a real device by the frames it renders.
//
// Clock rules (they follow the usual game-engine audio source):
//   - position is in frames of the clip (fractional, so any output rate and
//     any frame dt advance it exactly); time = position / clip frequency.
//   - Play: from stopped, starts at the current position (a seek made while
//     stopped is kept); from paused, resumes; while playing, restarts at 0.
//   - Pause keeps the position; UnPause resumes only a paused voice.
//   - Stop, and the natural end of a non-looping clip, leave the voice
//     stopped at position 0: isPlaying reads false and time reads 0.
//   - A looping voice wraps around and never stops by itself.
// Not thread-safe: the mixer's lock guards every playback it holds.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "engine/audio/AudioClip.h"

namespace engine {

enum class PlaybackState { Stopped, Playing, Paused };

class AudioPlayback {
public:
  AudioPlayback() = default;
  explicit AudioPlayback(std::shared_ptr<const AudioClip> clip) : clip_(std::move(clip)) {}

  // A different clip stops the voice and rewinds it; the same clip changes nothing.
  void SetClip(std::shared_ptr<const AudioClip> clip);
  const std::shared_ptr<const AudioClip>& clip() const { return clip_; }

  // Play, Pause, UnPause and Stop follow the clock rules above. Play
  // without a clip, or with an empty clip, does nothing and returns false.
  bool Play();
  void Pause();
  void UnPause();
  void Stop();

  PlaybackState state() const { return state_; }
  bool isPlaying() const { return state_ == PlaybackState::Playing; }
  bool isPaused() const { return state_ == PlaybackState::Paused; }

  bool loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }

  double positionFrames() const { return position_; }
  // Whole frames played (the frame under the playhead).
  int64_t timeSamples() const { return static_cast<int64_t>(position_); }
  // Seconds from the start of the clip; 0 without a clip.
  double time() const;

  // Moves the playhead, keeping the state. Positions are clamped to the
  // clip ([0, samples]); a playing non-looping voice seeked to its end
  // stops at the next advance. Without a clip nothing moves.
  void SeekSeconds(double seconds);
  void SeekFrames(double frames);

  // Moves a playing voice on by `seconds` of output time. Returns true when
  // a non-looping voice reached its end (and stopped) during this call.
  bool Advance(double seconds);

  // Adds this voice's sound to `out` (interleaved, `outChannels` per frame,
  // at `outRate` Hz) scaled by `gain`, and advances it by the frames
  // rendered. Linear interpolation resamples; a mono clip feeds every output
  // channel, a mono output takes the mean of the clip's channels, other
  // layouts map channel i to i (extra clip channels are dropped, extra
  // output channels repeat the clip's). Returns true as Advance does.
  bool MixInto(std::span<float> out, int outChannels, int outRate, float gain);

private:
  // Value of channel `ch` at fractional frame `pos`, interpolating towards
  // the next frame (frame 0 when looping past the last one).
  float SampleAt(double pos, int ch) const;
  float OutputValue(double pos, int outChannel, int outChannels) const;

  std::shared_ptr<const AudioClip> clip_;
  double position_ = 0.0;
  PlaybackState state_ = PlaybackState::Stopped;
  bool loop_ = false;
};

}  // namespace engine
