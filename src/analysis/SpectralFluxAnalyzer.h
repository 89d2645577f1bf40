// SpectralFluxAnalyzer: finds a song's beats in its stream of magnitude
// spectra, one spectrum per 1024-sample window in song order.
//
// Each spectrum appends one SpectralFluxInfo holding the rectified spectral
// flux against the previous window (only rises of energy count). From the
// 30th sample on, the sample 15 behind the newest gets its threshold (1.5 × the
// mean flux of the 29 samples around it), its flux above the threshold, and
// the sample before it is marked a peak when that remainder is a strict local
// maximum. The first 15 and the last 14 samples are never processed.
//
// All arithmetic is in 32-bit floats in a fixed order (every sum is formed
// afresh, left to right), so two analyzers fed the same spectra mark the same
// peaks. One analyzer serves one song and one thread; it has no locks.
#pragma once
#include <span>
#include <vector>

#include "analysis/SpectralFluxInfo.h"

class SpectralFluxAnalyzer {
public:
  SpectralFluxAnalyzer();

  int numSamples;                                     // 1024: spectrum buffer length
  float thresholdMultiplier;                          // 1.5
  int thresholdWindowSize;                            // 30
  std::vector<SpectralFluxInfo> spectralFluxSamples;  // the output, one per call
  std::vector<float> curSpectrum;                     // newest window's magnitudes
  std::vector<float> prevSpectrum;                    // the window before it
  int indexToProcess;                                 // next sample to threshold (15)

  // One window: `spectrum` holds at most numSamples magnitudes (entries past
  // its end keep their values); `time` is the window start in seconds.
  // Throws std::length_error for a longer spectrum.
  void analyzeSpectrum(std::span<const float> spectrum, float time);

  // Steps after the flux, for callers that computed the flux themselves with
  // RectifiedSpectralFlux (the parallel whole-song analysis). Leaves
  // curSpectrum and prevSpectrum alone.
  void analyzeFlux(float spectralFlux, float time);

  // Diagnostic line about sample `indexToLog`; not part of the analysis.
  void logSample(int indexToLog) const;

  // The flux sum as calculateRectifiedSpectralFlux forms it: a float sum from
  // 0 over bins in ascending order of max(0, cur[b] - prev[b]).
  static float RectifiedSpectralFlux(const float* cur, const float* prev, int bins);

private:
  void setCurSpectrum(std::span<const float> spectrum);
  float calculateRectifiedSpectralFlux() const;
  float getFluxThreshold(int spectralFluxIndex) const;
  float getPrunedSpectralFlux(int spectralFluxIndex) const;
  bool isPeak(int spectralFluxIndex) const;
};
