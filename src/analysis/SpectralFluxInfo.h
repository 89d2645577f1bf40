// SpectralFluxInfo: one sample of a song's analysis list (one 1024-sample
// window, or one hand-tapped beat). The tutorial's beat rows
// (GuideSpectralFluxInfo) are catalogue rows, in data/DataRows.h.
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
