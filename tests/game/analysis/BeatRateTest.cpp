// Beat rate and track speed from an analysis list.
#include <gtest/gtest.h>

#include "analysis/BeatRate.h"

namespace {

// The marked entries come first and the unmarked ones after them; all other fields keep their
// defaults.
std::vector<SpectralFluxInfo> Peaks(int count, int unmarked = 0) {
  std::vector<SpectralFluxInfo> list(static_cast<size_t>(count + unmarked));
  for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)].isPeak = true;
  return list;
}

TEST(BeatRate, ClampsTheMeasuredRateAndDerivesWeightAndSpeeds) {
  struct Case {
    int peaks;
    float seconds;
    int correction;
    int bpm;
    float weight;
    float speed;
  };
  // The rate is clamped to 180..380 after the correction is added. The weight is the position in
  // that range and the speed runs from 4 to 12 with it: 200 gives 20 / 200 = 0.1 and 4 + 8 × 0.1 =
  // 4.8.
  const Case cases[] = {
      {200, 60.0f, 0, 200, 0.1f, 4.8f},  {100, 60.0f, 0, 180, 0.0f, 4.0f},
      {500, 60.0f, 0, 380, 1.0f, 12.0f}, {200, 60.0f, -30, 180, 0.0f, 4.0f},  // 170 after the correction
      {280, 60.0f, 0, 280, 0.5f, 8.0f},  {301, 90.0f, 0, 200, 0.1f, 4.8f},    // 200.67 truncated
      {10, 0.0f, 0, 180, 0.0f, 4.0f},                                         // no length: no measurable rate
  };
  for (const Case& c : cases) {
    // Seven unmarked entries go along: counting them would turn 200 into 207.
    const BeatRate rate = BeatRate::FromSamples(Peaks(c.peaks, 7), c.seconds, c.correction);
    EXPECT_EQ(rate.bpm, c.bpm) << c.peaks << " peaks in " << c.seconds << " s";
    EXPECT_FLOAT_EQ(rate.runWeight, c.weight) << c.peaks;
    EXPECT_FLOAT_EQ(BeatRate::TrackSpeed(rate.bpm), c.speed) << c.peaks;
  }
}

TEST(BeatRate, CountsOnlyMarkedPeaks) {
  EXPECT_EQ(BeatRate::CountPeaks(Peaks(5, 11)), 5);
  EXPECT_EQ(BeatRate::CountPeaks({}), 0);
}

TEST(BeatRate, AnimationSpeedFollowsTheTrackSpeed) {
  EXPECT_FLOAT_EQ(BeatRate::AnimatorSpeed(4.0f), 0.8f);
  // The values lie on one line, 0.4 + speed / 10.
  EXPECT_FLOAT_EQ(BeatRate::AnimatorSpeed(4.8f), 0.88f);
  EXPECT_FLOAT_EQ(BeatRate::AnimatorSpeed(12.0f), 1.6f);
}

}  // namespace
