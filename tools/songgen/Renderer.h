// Renderer: plays a score into a mastered stereo buffer.
//
// Voices are summed into buses (drums, bass, chords, lead, arpeggio); bass,
// chords and arpeggio duck under the kick; chords and leads feed a reverb and
// a tempo-synced delay. Mastering brings every song to the same gated RMS
// level and a look-ahead limiter keeps peaks under the ceiling, so songs sound
// equally loud and never clip. Loops are rendered with wrapped tails and
// effects warmed up by a first pass, so their end flows into their start.
#pragma once
#include <cstdint>
#include <vector>

#include "Score.h"

namespace songgen {

struct Master {
  double targetRmsDb = -16.0;  // gated RMS level the mix is brought to
  double ceiling = 0.89;       // sample peak limit (about -1 dBFS), headroom for lossy coding
};

struct RenderStats {
  double peak = 0.0;   // largest absolute sample after mastering
  double rmsDb = 0.0;  // gated RMS level after mastering
};

// Interleaved stereo float at kSampleRate, exactly score.totalFrames frames.
std::vector<float> RenderScore(const Score& score, uint64_t seed, const Master& master, RenderStats* stats = nullptr);

// Gated RMS level in dBFS of interleaved stereo (blocks of 0.4 s, blocks more
// than 10 dB under the mean left out, so silence and breaks do not count).
double GatedRmsDb(const std::vector<float>& stereo);

// `seconds` of `song` from `startFrame`, faded in and out: the preview clip.
std::vector<float> CutPreview(const std::vector<float>& song, int64_t startFrame, double seconds);

}  // namespace songgen
