// SpectralFluxInfo: one sample of a song's analysis list (one 1024-sample
// window, or one hand-tapped beat), and the tutorial's beat row.
//
// The field order is the order of the keys in the analysis file; the game
// reads only `time` and `isPeak`, the three flux fields are kept so a list can
// be inspected and re-thresholded.
#pragma once
#include <cstdint>

struct SpectralFluxInfo {
  float time = 0.0f;                // window start (or beat) in seconds of song time
  float spectralFlux = 0.0f;        // rectified flux against the previous window
  float threshold = 0.0f;           // adaptive threshold; 0 where never computed
  float prunedSpectralFlux = 0.0f;  // flux above the threshold, floored at 0
  bool isPeak = false;              // the sample is a beat
};

// A tutorial beat: a row of the catalogue table of the same name. Rows are
// kept in table order, which is ascending time; `graphicType` picks the track
// figure (0 .. 7, anything else means "any figure").
struct GuideSpectralFluxInfo {
  int32_t id = 0;
  float time = 0.0f;
  int32_t graphicType = 0;
};
