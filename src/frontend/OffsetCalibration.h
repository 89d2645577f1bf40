// OffsetCalibration: turns the player's taps along a click track into the
// audio offset the song clock should use. Each tap is matched to the nearest
// click; taps further than a third of a beat from any click (a stray or a
// doubled tap) are dropped; the median of the rest is the proposal, so a few
// wild taps cannot pull it. Times are seconds on the click track's clock.
#pragma once
#include <optional>
#include <vector>

struct OffsetEstimate {
  int offsetMs = 0;  // taps land this much after the clicks (positive: the sound reaches the player late)
  int tapsUsed = 0;
  double spreadMs = 0;  // median distance of the used taps from the proposal: how steady the player was
};

class OffsetCalibration {
public:
  // Fewer matched taps than this give no proposal.
  static constexpr int kMinTaps = 8;

  static std::optional<OffsetEstimate> Estimate(const std::vector<double>& clicks, const std::vector<double>& taps);
  // The taps that count, each as its distance from its click (seconds),
  // in the order tapped; fewer than kMinTaps of them give no estimate.
  static std::vector<double> Match(const std::vector<double>& clicks, const std::vector<double>& taps);
};
