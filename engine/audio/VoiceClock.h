// VoiceClock: where the listener is in one voice when the output device
// renders ahead of what is heard. A real device mixes a block of audio some
// milliseconds before it reaches the speaker, so a voice's playhead runs
// ahead of the sound; the song clock must follow the sound.
//
// The clock remembers, for the voice's current run (from the moment it
// starts or resumes or is moved, to the next such change), at which output
// frame each rendered block began and where the voice was then. Given the
// output frame being heard, it answers the voice position being heard.
//
// Runs start on a scheduled output frame: a device that knows when the
// game asked for the start can place it a fixed delay later, mid-block,
// so that every start and resume is heard the same time after the call
// rather than whenever the next callback happens to come.
//
// Not thread-safe by itself: the mixer's lock guards it like the playback.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/audio/AudioPlayback.h"

namespace engine {

class VoiceClock {
public:
  // The voice was changed by the game (played, paused, resumed, moved):
  // its next run starts at this output frame, or at once for -1.
  void ScheduleStart(int64_t outputFrame);

  // Renderer, before mixing a block of `blockFrames` frames that begins at
  // output frame `firstOutputFrame`: notes where the voice is and returns how
  // many frames at the start of the block must stay silent (a start
  // scheduled inside the block); `blockFrames` means "not in this block".
  size_t BeforeRender(const AudioPlayback& voice, int64_t firstOutputFrame, size_t blockFrames, int outputRate);
  // Renderer, after mixing: the voice as the render left it.
  void AfterRender(const AudioPlayback& voice);

  // Position in clip frames heard when the listener is at output frame
  // `heardOutputFrame`. A voice that is not playing, or that was changed
  // since it was last rendered, reads its own position.
  double HeardFrames(const AudioPlayback& voice, double heardOutputFrame) const;

  bool running() const { return runValid_; }

private:
  struct Block {
    int64_t firstOutputFrame = 0;
    double position = 0;  // voice position at firstOutputFrame
    int64_t frames = 0;   // output frames the block gave the voice
  };
  bool ChangedSinceRender(const AudioPlayback& voice) const;

  static constexpr size_t kBlocks = 32;
  std::array<Block, kBlocks> blocks_{};
  size_t blockCount_ = 0;  // valid entries, newest at (head_ - 1)
  size_t head_ = 0;
  bool runValid_ = false;
  int64_t runStartFrame_ = 0;
  double runStartPosition_ = 0;
  double step_ = 1.0;  // clip frames per output frame
  int64_t scheduledStart_ = -1;
  // The voice as the last render left it.
  bool rendered_ = false;
  double renderedPosition_ = 0;
  PlaybackState renderedState_ = PlaybackState::Stopped;
  const AudioClip* renderedClip_ = nullptr;
};

}  // namespace engine
