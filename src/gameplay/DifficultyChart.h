// DifficultyChart: which of a song's onsets become figures at each
// difficulty. All three read the same analysis list. Normal is the chart
// the session driver has always made (FigureWindow: peaks more than 0.6 s
// apart, with its stride of two). Easy keeps the strongest onsets with a
// longer gap, and never more than 70% as many as Normal; Hard starts from
// Normal's figures and adds the onsets Normal's gap and stride drop. In both, the gap follows the music's
// intensity: quiet passages get fewer figures, loud ones more.
//
// Intensity is a running mean of the spectral flux over a few seconds,
// ranked across the song: 0 is the song's quietest moment, 1 its loudest,
// so a quiet song and a loud one both get their full range.
#pragma once
#include <optional>
#include <vector>

#include "analysis/SpectralFluxInfo.h"
#include "gameplay/SessionRules.h"
#include "state/PlayChoice.h"

struct DifficultyChart {
  // Seconds either side of a sample that its intensity is averaged over.
  static constexpr float kIntensitySpan = 2.0f;

  // Indices into `samples` of the figures, ascending in time, as laid out
  // with no camera turn in the way.
  static std::vector<int> Choose(const std::vector<SpectralFluxInfo>& samples, Difficulty difficulty,
                                 float nodePassTime = 0.6f);
  // Per sample, 0 (quietest) .. 1 (loudest).
  static std::vector<float> Intensity(const std::vector<SpectralFluxInfo>& samples);
  // The least time between two figures at `intensity` (Easy and Hard).
  static float MinimumGap(Difficulty difficulty, float intensity);

  // Moves `cursor` over `picks` whose sample is due at song time `now` and
  // returns the sample index that becomes a figure now, if any. A pick whose
  // beat a camera turn holds back is dropped, as Normal drops its peaks.
  static std::optional<int> NextPick(const std::vector<SpectralFluxInfo>& samples, const std::vector<int>& picks,
                                     int& cursor, float now, float advanceTime, const TurnHolds& holds);

private:
  // `candidates` in order of preference, each kept when it is far enough
  // from those kept before it (the first `kept` always); ascending sample indices.
  static std::vector<int> Spaced(const std::vector<SpectralFluxInfo>& samples, const std::vector<int>& candidates,
                                 size_t kept, const std::vector<float>& intensity, Difficulty difficulty, float widen);
};
