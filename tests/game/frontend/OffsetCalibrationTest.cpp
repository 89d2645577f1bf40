// The audio-offset estimate from taps along a click track: scripted players
// with a known lateness and an unsteady hand, plus the taps people really
// make (a doubled tap, a missed beat, a stray tap between clicks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "frontend/OffsetCalibration.h"

namespace {

// 20 clicks at 100 BPM from 1 s.
std::vector<double> Clicks() {
  std::vector<double> c;
  for (int i = 0; i < 20; ++i) c.push_back(1.0 + 0.6 * i);
  return c;
}

// A player who hears every click `offsetMs` late and taps with a jitter of
// up to ±`jitterMs` (a fixed pseudo-random sequence, the same every run).
std::vector<double> Taps(double offsetMs, double jitterMs, uint32_t seed = 7) {
  std::vector<double> t;
  for (double click : Clicks()) {
    seed = seed * 1664525u + 1013904223u;
    const double unit = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    t.push_back(click + (offsetMs + unit * jitterMs) / 1000.0);
  }
  return t;
}

TEST(OffsetCalibrationTest, TheMedianOfSteadyAndUnsteadyTapsFindsTheKnownOffset) {
  struct Case {
    double offsetMs, jitterMs;
    int tolerance;
  };
  for (const Case& c :
       {Case{0, 0, 0}, Case{40, 0, 0}, Case{40, 15, 6}, Case{-25, 20, 8}, Case{120, 30, 12}, Case{-150, 10, 5}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offsetMs << " jitter " << c.jitterMs);
    const auto e = OffsetCalibration::Estimate(Clicks(), Taps(c.offsetMs, c.jitterMs));
    ASSERT_TRUE(e.has_value());
    EXPECT_NEAR(e->offsetMs, c.offsetMs, c.tolerance);
    EXPECT_EQ(e->tapsUsed, 20);
    EXPECT_LE(e->spreadMs, c.jitterMs + 0.5);
  }
}

TEST(OffsetCalibrationTest, DoubledMissedAndStrayTapsDoNotMoveTheProposal) {
  std::vector<double> taps = Taps(60, 10);
  taps.erase(taps.begin() + 5);          // a missed beat
  taps.push_back(taps[8] + 0.03);        // a doubled tap
  taps.push_back(1.0 + 0.6 * 12 + 0.3);  // a tap half-way between two clicks
  taps.push_back(40.0);                  // long after the track
  taps.push_back(std::nan(""));
  const auto e = OffsetCalibration::Estimate(Clicks(), taps);
  ASSERT_TRUE(e.has_value());
  EXPECT_NEAR(e->offsetMs, 60, 5);
  EXPECT_EQ(e->tapsUsed, 19);
}

TEST(OffsetCalibrationTest, TooFewTapsOrNoClickTrackGiveNoProposal) {
  std::vector<double> few = Taps(30, 5);
  few.resize(OffsetCalibration::kMinTaps - 1);
  EXPECT_FALSE(OffsetCalibration::Estimate(Clicks(), few).has_value());
  EXPECT_FALSE(OffsetCalibration::Estimate({}, Taps(30, 5)).has_value());
  EXPECT_FALSE(OffsetCalibration::Estimate({1.0}, Taps(30, 5)).has_value());
  EXPECT_FALSE(OffsetCalibration::Estimate(Clicks(), {}).has_value());
}

}  // namespace
