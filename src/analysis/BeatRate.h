// BeatRate: how a song's analysis list becomes the game's beat rate and
// track speed. Pure rules, shared by the session driver and the command line.
//
//   measured bpm = peaks · 60 / clip length (float), truncated towards 0
//   bpm          = measured + the built-in song's correction (0 for others)
//   clamp        bpm <= 180 -> 180, run weight 0; bpm >= 380 -> 380, weight 1;
//                otherwise weight (bpm - 180) / 200
//   track speed  v = (bpm - 80) / 25 world units per second (4 .. 12)
//   animation    v · 0.1 + 0.4 (0.8 at v = 4, 1.6 at v = 12)
#pragma once
#include <climits>
#include <cstdint>
#include <vector>

#include "analysis/SpectralFluxInfo.h"

struct BeatRate {
  int32_t bpm = 180;       // clamped beat rate
  float runWeight = 0.0f;  // run-animation blend weight, 0 .. 1

  static int32_t CountPeaks(const std::vector<SpectralFluxInfo>& samples) {
    int32_t peaks = 0;
    for (const SpectralFluxInfo& s : samples) peaks += s.isPeak ? 1 : 0;
    return peaks;
  }

  // peaks · 60 / clipLength in float, truncated; 0 for a clip without length.
  static int32_t MeasuredBpm(int32_t peaks, float clipLength) {
    if (!(clipLength > 0.0f)) return 0;
    // In 64 bits: tens of millions of peaks must not wrap into a negative rate.
    const float bpm = static_cast<float>(static_cast<int64_t>(peaks) * 60) / clipLength;
    if (bpm >= 2147483520.0f) return INT32_MAX;
    return static_cast<int32_t>(bpm);
  }

  // A measured rate plus a correction, saturated instead of wrapped.
  static int32_t Corrected(int32_t measured, int32_t bpmCorrection) {
    const int64_t sum = static_cast<int64_t>(measured) + bpmCorrection;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
  }

  // The clamped rate and weight for a (corrected) measured rate.
  static BeatRate Clamp(int32_t bpm) {
    if (bpm <= 180) return {180, 0.0f};
    if (bpm >= 380) return {380, 1.0f};
    return {bpm, static_cast<float>(bpm - 180) / 200.0f};
  }

  // Peaks to the clamped rate; `bpmCorrection` is the built-in song's.
  static BeatRate FromSamples(const std::vector<SpectralFluxInfo>& samples, float clipLength,
                              int32_t bpmCorrection = 0) {
    return Clamp(Corrected(MeasuredBpm(CountPeaks(samples), clipLength), bpmCorrection));
  }

  // World units per second of song time for a beat rate.
  static float TrackSpeed(int32_t bpm) { return static_cast<float>(bpm - 80) / 25.0f; }

  // Dancer animation speed for a track speed.
  static float AnimatorSpeed(float trackSpeed) { return trackSpeed * 0.1f + 0.4f; }
};
