/*
 * Measures how early or late a player taps against a click track. Estimate hands both lists to
 * Match, which pairs taps with clicks and returns the differences; their median becomes the offset
 * and the median deviation from it the spread. No state is kept between calls.
 */
#include "frontend/OffsetCalibration.h"

#include <algorithm>
#include <cmath>

namespace {
// The list must not be empty. For an even count nth_element puts the upper middle at n/2 with
// nothing larger before it, so the largest of the front part is the lower middle: {4, 1, 3, 2}
// gives (3 + 2) / 2 = 2.5.
double Median(std::vector<double> v) {
  const size_t n = v.size();
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2), v.end());
  double m = v[n / 2];
  if (n % 2 == 0) {
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2));
    m = (m + lower) / 2.0;
  }
  return m;
}
}  // namespace

std::vector<double> OffsetCalibration::Match(const std::vector<double>& clicks, const std::vector<double>& taps) {
  std::vector<double> deltas;
  if (clicks.size() < 2 || taps.empty()) return deltas;
  std::vector<double> sorted = clicks;
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> gaps;
  for (size_t i = 1; i < sorted.size(); ++i) gaps.push_back(sorted[i] - sorted[i - 1]);
  // The median gap, so that one missing click, which doubles a single gap, does not stretch the
  // beat.
  const double beat = Median(gaps);
  if (!(beat > 0.0)) return deltas;

  std::vector<bool> clickTaken(sorted.size(), false);
  for (double tap : taps) {
    if (!std::isfinite(tap)) continue;
    auto it = std::lower_bound(sorted.begin(), sorted.end(), tap);
    size_t best = it == sorted.end() ? sorted.size() - 1 : static_cast<size_t>(it - sorted.begin());
    // lower_bound gives the first click at or after the tap, so the one before may be nearer: with
    // clicks 0, 0.5 and 1.0, a tap at 0.62 moves from 1.0 to 0.5, and its 0.12 is within 0.5 / 3.
    if (best > 0 && std::fabs(sorted[best - 1] - tap) < std::fabs(sorted[best] - tap)) --best;
    const double d = tap - sorted[best];
    // A second tap on a click already answered is a doubled tap, not a reading.
    if (std::fabs(d) > beat / 3.0 || clickTaken[best]) continue;
    clickTaken[best] = true;
    deltas.push_back(d);
  }
  return deltas;
}

std::optional<OffsetEstimate> OffsetCalibration::Estimate(const std::vector<double>& clicks,
                                                          const std::vector<double>& taps) {
  const std::vector<double> deltas = Match(clicks, taps);
  if (static_cast<int>(deltas.size()) < kMinTaps) return std::nullopt;
  const double median = Median(deltas);
  std::vector<double> spread;
  for (double d : deltas) spread.push_back(std::fabs(d - median));
  OffsetEstimate e;
  e.offsetMs = static_cast<int>(std::lround(median * 1000.0));
  e.tapsUsed = static_cast<int>(deltas.size());
  e.spreadMs = Median(spread) * 1000.0;
  return e;
}
