/*
 * Reduces each spectrum to one flux value against its predecessor, appends it to a growing list,
 * and marks local peaks above a moving average. Callers that bring their own flux join at the
 * append step, and both routes then share the same threshold, prune and peak steps. Those steps
 * trail the newest sample because they need later samples too, so calls must come in song order.
 */
#include "analysis/SpectralFluxAnalyzer.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"

// The buffer sizes and start index read members initialised before them, so the declaration order
// in the class matters.
SpectralFluxAnalyzer::SpectralFluxAnalyzer()
    : numSamples(1024),
      thresholdMultiplier(1.5f),
      thresholdWindowSize(30),
      curSpectrum(static_cast<size_t>(numSamples), 0.0f),
      prevSpectrum(static_cast<size_t>(numSamples), 0.0f),
      indexToProcess(thresholdWindowSize / 2) {}

void SpectralFluxAnalyzer::setCurSpectrum(std::span<const float> spectrum) {
  // Checked before either buffer changes, so a rejected spectrum leaves the state intact.
  if (spectrum.size() > static_cast<size_t>(numSamples)) {
    throw std::length_error(
        fmt::format("a spectrum of {} values does not fit the analyzer's {} bins", spectrum.size(), numSamples));
  }
  // Save the old spectrum before overwriting it. After a shorter spectrum the tail is equal in
  // both buffers and adds 0 to the flux.
  std::copy(curSpectrum.begin(), curSpectrum.end(), prevSpectrum.begin());
  std::copy(spectrum.begin(), spectrum.end(), curSpectrum.begin());
}

float SpectralFluxAnalyzer::RectifiedSpectralFlux(const float* cur, const float* prev, int bins) {
  float sum = 0.0f;
  // With cur {3, 1} and prev {1, 4} the terms are 2 and 0: a falling bin cannot cancel a rising
  // one.
  for (int b = 0; b < bins; ++b) sum += std::max(0.0f, cur[b] - prev[b]);
  return sum;
}

float SpectralFluxAnalyzer::calculateRectifiedSpectralFlux() const {
  return RectifiedSpectralFlux(curSpectrum.data(), prevSpectrum.data(), numSamples);
}

float SpectralFluxAnalyzer::getFluxThreshold(int spectralFluxIndex) const {
  const int count = static_cast<int>(spectralFluxSamples.size());
  const int start = std::max(0, spectralFluxIndex - thresholdWindowSize / 2);
  // Exclusive bound: with 30 samples and index 15 the range is 0 to 29, so 29 fluxes are averaged
  // and the newest is left out.
  const int end = std::min(count - 1, spectralFluxIndex + thresholdWindowSize / 2);
  float sum = 0.0f;
  for (int i = start; i < end; ++i) sum += spectralFluxSamples[static_cast<size_t>(i)].spectralFlux;
  return (sum / static_cast<float>(end - start)) * thresholdMultiplier;
}

float SpectralFluxAnalyzer::getPrunedSpectralFlux(int spectralFluxIndex) const {
  const SpectralFluxInfo& s = spectralFluxSamples[static_cast<size_t>(spectralFluxIndex)];
  const float d = s.spectralFlux - s.threshold;
  return d < 0.0f ? 0.0f : d;
}

// Reads both neighbours unchecked, so the index must lie between 1 and size - 2.
bool SpectralFluxAnalyzer::isPeak(int spectralFluxIndex) const {
  const float here = spectralFluxSamples[static_cast<size_t>(spectralFluxIndex)].prunedSpectralFlux;
  return here > spectralFluxSamples[static_cast<size_t>(spectralFluxIndex + 1)].prunedSpectralFlux &&
         here > spectralFluxSamples[static_cast<size_t>(spectralFluxIndex - 1)].prunedSpectralFlux;
}

void SpectralFluxAnalyzer::analyzeSpectrum(std::span<const float> spectrum, float time) {
  setCurSpectrum(spectrum);
  analyzeFlux(calculateRectifiedSpectralFlux(), time);
}

void SpectralFluxAnalyzer::analyzeFlux(float spectralFlux, float time) {
  SpectralFluxInfo sample;
  sample.time = time;
  sample.spectralFlux = spectralFlux;
  spectralFluxSamples.push_back(sample);

  const int count = static_cast<int>(spectralFluxSamples.size());
  if (count < thresholdWindowSize) {
    engine::Log::Info(
        fmt::format("Not ready yet.  At spectral flux sample size of {} growing to {}", count, thresholdWindowSize));
    return;
  }
  const int i = indexToProcess;
  // Each step reads what the one before stored. Sample i - 1 is tested because its right neighbour
  // has only now been pruned.
  spectralFluxSamples[static_cast<size_t>(i)].threshold = getFluxThreshold(i);
  spectralFluxSamples[static_cast<size_t>(i)].prunedSpectralFlux = getPrunedSpectralFlux(i);
  if (isPeak(i - 1)) spectralFluxSamples[static_cast<size_t>(i - 1)].isPeak = true;
  ++indexToProcess;
}

void SpectralFluxAnalyzer::logSample(int indexToLog) const {
  const int count = static_cast<int>(spectralFluxSamples.size());
  if (indexToLog < 0 || indexToLog >= count) {
    engine::Log::Warning(fmt::format("logSample: no sample {} (the list has {})", indexToLog, count));
    return;
  }
  // Clamped so both time lookups stay inside the list: sample 3 of 100 gives 0 and 18.
  const int start = std::max(0, indexToLog - thresholdWindowSize / 2);
  const int end = std::min(count - 1, indexToLog + thresholdWindowSize / 2);
  const SpectralFluxInfo& s = spectralFluxSamples[static_cast<size_t>(indexToLog)];
  const float startTime = spectralFluxSamples[static_cast<size_t>(start)].time;
  const float endTime = spectralFluxSamples[static_cast<size_t>(end)].time;
  engine::Log::Info(fmt::format(
      "Peak detected at song time {} with pruned flux of {} ({} over thresh of {}).\n"
      "Thresh calculated on time window of {}-{} ({} seconds) containing {} samples.",
      s.time, s.prunedSpectralFlux, s.spectralFlux, s.threshold, startTime, endTime, endTime - startTime, end - start));
}
