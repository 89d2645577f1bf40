/*
 * Maps output frames to clip positions for one voice by keeping a ring of the blocks it was
 * rendered in. BeforeRender logs where a block starts, AfterRender takes a snapshot of the voice,
 * and a later difference from that snapshot means the game changed it, which ends the run. The
 * renderer must therefore call the two around each mix; until a run is valid, HeardFrames gives
 * the voice's own position.
 */
#include "engine/audio/VoiceClock.h"

#include <algorithm>
#include <cmath>

namespace engine {

void VoiceClock::ScheduleStart(int64_t outputFrame) {
  scheduledStart_ = outputFrame;
  runValid_ = false;
  blockCount_ = 0;
}

bool VoiceClock::ChangedSinceRender(const AudioPlayback& voice) const {
  return !rendered_ || voice.positionFrames() != renderedPosition_ || voice.state() != renderedState_ ||
         voice.clip().get() != renderedClip_;
}

size_t VoiceClock::BeforeRender(const AudioPlayback& voice, int64_t firstOutputFrame, size_t blockFrames,
                                int outputRate) {
  const auto& clip = voice.clip();
  if (!voice.isPlaying() || !clip || clip->frequency() <= 0 || outputRate <= 0) {
    runValid_ = false;
    blockCount_ = 0;
    return 0;
  }
  size_t skip = 0;
  if (!runValid_ || ChangedSinceRender(voice)) {
    runValid_ = false;
    blockCount_ = 0;
    // The schedule is kept when the start lies beyond this block, so a later call can place it.
    // For a block of 512 frames at 1000, a start at 1200 gives a skip of 200, while 1512 waits; -1
    // or a past frame starts at once.
    if (scheduledStart_ >= firstOutputFrame + static_cast<int64_t>(blockFrames)) return blockFrames;
    if (scheduledStart_ > firstOutputFrame) skip = static_cast<size_t>(scheduledStart_ - firstOutputFrame);
    scheduledStart_ = -1;
    runValid_ = true;
    runStartFrame_ = firstOutputFrame + static_cast<int64_t>(skip);
    runStartPosition_ = voice.positionFrames();
    step_ = static_cast<double>(clip->frequency()) / outputRate;
  }
  Block& b = blocks_[head_];
  b.firstOutputFrame = firstOutputFrame + static_cast<int64_t>(skip);
  b.position = voice.positionFrames();
  b.frames = static_cast<int64_t>(blockFrames - skip);
  head_ = (head_ + 1) % kBlocks;
  blockCount_ = std::min(blockCount_ + 1, kBlocks);
  return skip;
}

void VoiceClock::AfterRender(const AudioPlayback& voice) {
  rendered_ = true;
  renderedPosition_ = voice.positionFrames();
  renderedState_ = voice.state();
  renderedClip_ = voice.clip().get();
  if (!voice.isPlaying()) {
    runValid_ = false;
    blockCount_ = 0;
  }
}

double VoiceClock::HeardFrames(const AudioPlayback& voice, double heard) const {
  const auto& clip = voice.clip();
  if (!runValid_ || blockCount_ == 0 || !voice.isPlaying() || !clip || ChangedSinceRender(voice))
    return voice.positionFrames();
  if (!(heard > static_cast<double>(runStartFrame_))) return runStartPosition_;
  const double total = clip->samples();
  // Newest block that had begun by `heard`; older than the ring, the oldest
  // kept block is extrapolated backwards (the run is continuous).
  const Block* found = nullptr;
  const Block* oldest = nullptr;
  for (size_t i = 0; i < blockCount_; ++i) {
    const Block& b = blocks_[(head_ + kBlocks - 1 - i) % kBlocks];
    oldest = &b;
    if (static_cast<double>(b.firstOutputFrame) <= heard) {
      found = &b;
      break;
    }
  }
  double pos;
  if (found) {
    // Capped at the frames rendered, so a late callback holds the position at the block's end
    // instead of running past it.
    double into = std::min(heard - static_cast<double>(found->firstOutputFrame), static_cast<double>(found->frames));
    pos = found->position + into * step_;
  } else {
    double back = static_cast<double>(oldest->firstOutputFrame) - heard;
    pos = oldest->position - back * step_;
    if (!voice.loop()) pos = std::max(pos, runStartPosition_);
  }
  if (voice.loop()) {
    // fmod keeps the sign, so stepping back over the loop point needs the lift: -300 in a clip of
    // 48000 becomes 47700.
    pos = std::fmod(pos, total);
    if (pos < 0) pos += total;
  } else {
    pos = std::clamp(pos, 0.0, total);
  }
  return pos;
}

}  // namespace engine
