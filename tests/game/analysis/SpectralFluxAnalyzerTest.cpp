// The onset detector: flux, adaptive threshold, peaks, and its log lines.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "AnalysisTestSupport.h"
#include "analysis/SpectralFluxAnalyzer.h"
#include "engine/core/Log.h"

namespace {

// Shorter than the analyzer's 1024-entry buffers, so spectra built with this size leave the tail
// of those buffers unfed.
constexpr int kBins = 513;

std::vector<float> Silence() { return std::vector<float>(kBins, 0.0f); }

// Each bin is positive, from 1.00 to 1.16, so a loud window after silence has a rise in each bin.
// A second loud window right after it has identical values and therefore zero flux.
std::vector<float> Loud() {
  std::vector<float> s(kBins);
  for (int b = 0; b < kBins; ++b) s[b] = 1.0f + 0.01f * static_cast<float>(b % 17);
  return s;
}

// Feeds `windows` spectra: silence, except `loud` windows.
std::vector<SpectralFluxInfo> AnalyzeSilenceWithLoudWindows(int windows, const std::vector<int>& loud) {
  SpectralFluxAnalyzer analyzer;
  for (int k = 0; k < windows; ++k) {
    // Repeated indices in `loud` are harmless because this only asks whether k occurs in the list.
    const bool isLoud = std::find(loud.begin(), loud.end(), k) != loud.end();
    analyzer.analyzeSpectrum(isLoud ? Loud() : Silence(), static_cast<float>(k) * 0.25f);
  }
  return analyzer.spectralFluxSamples;
}

std::vector<int> PeakIndices(const std::vector<SpectralFluxInfo>& list) {
  std::vector<int> peaks;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].isPeak) peaks.push_back(static_cast<int>(i));
  }
  return peaks;
}

// The same detector written as a second pass over a finished flux list:
// sample i in 15 .. N-15 gets 1.5 × the mean of flux i-15 .. i+13; peaks are
// strict local maxima of the pruned flux among 15 .. N-16.
std::vector<SpectralFluxInfo> OfflineDetector(const std::vector<float>& flux, float timeStep) {
  const int n = static_cast<int>(flux.size());
  std::vector<SpectralFluxInfo> out(flux.size());
  for (int i = 0; i < n; ++i) {
    out[i].time = static_cast<float>(i) * timeStep;
    out[i].spectralFlux = flux[i];
  }
  // The first thresholded sample needs 15 samples before it and the last needs 14 after it. With n
  // = 30 only i = 15 qualifies, with n = 31 both 15 and 16 do.
  for (int i = 15; i + 15 <= n && n >= 30; ++i) {
    float sum = 0.0f;
    // Adds 29 values, from i-15 to i+13. At the last i, which is n-15, the sum stops at flux n-2,
    // so the newest flux value never enters a window.
    for (int j = i - 15; j < i + 14; ++j) sum += flux[j];
    // Divide first, then multiply: another order of the same float operations could round
    // differently and break an exact comparison with the analyzer.
    out[i].threshold = (sum / 29.0f) * 1.5f;
    out[i].prunedSpectralFlux = std::max(0.0f, out[i].spectralFlux - out[i].threshold);
  }
  // Stops one short of the last thresholded sample, because a peak needs a right neighbour that
  // has its own pruned value. Sample n-15 therefore serves only as that neighbour. At i = 15 the
  // left neighbour is sample 14, whose pruned value stays 0.
  for (int i = 15; i + 16 <= n; ++i) {
    out[i].isPeak = out[i].prunedSpectralFlux > out[i + 1].prunedSpectralFlux &&
                    out[i].prunedSpectralFlux > out[i - 1].prunedSpectralFlux;
  }
  return out;
}

TEST(SpectralFluxAnalyzer, StartsWithTheFixedSettings) {
  SpectralFluxAnalyzer a;
  EXPECT_EQ(a.numSamples, 1024);
  EXPECT_EQ(a.thresholdMultiplier, 1.5f);
  EXPECT_EQ(a.thresholdWindowSize, 30);
  EXPECT_EQ(a.indexToProcess, 15);
  EXPECT_TRUE(a.spectralFluxSamples.empty());
  EXPECT_EQ(a.curSpectrum, std::vector<float>(1024, 0.0f));
  EXPECT_EQ(a.prevSpectrum, std::vector<float>(1024, 0.0f));
}

TEST(SpectralFluxAnalyzer, LogsItsGrowthForTheFirst29SpectraAndThresholdsNothing) {
  engine::LogCapture log;
  SpectralFluxAnalyzer a;
  // The first spectrum is compared with zeros and has positive flux. The zero thresholds below
  // therefore come from the list being too short, not from a lack of signal.
  for (int k = 0; k < 29; ++k) a.analyzeSpectrum(Loud(), static_cast<float>(k));
  std::vector<std::string> expected;
  // The logged size already includes the spectrum just added, so the messages run from 1 to 29.
  for (int n = 1; n <= 29; ++n) {
    expected.push_back(fmt::format("Not ready yet.  At spectral flux sample size of {} growing to 30", n));
  }
  EXPECT_EQ(log.Lines(), expected);
  for (const SpectralFluxInfo& s : a.spectralFluxSamples) {
    EXPECT_EQ(s.threshold, 0.0f);
    EXPECT_EQ(s.prunedSpectralFlux, 0.0f);
    EXPECT_FALSE(s.isPeak);
  }
}

TEST(SpectralFluxAnalyzer, The30thSpectrumThresholdsSample15OnSamples0To28) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 2.0f);
  SpectralFluxAnalyzer a;
  for (int k = 0; k < 30; ++k) {
    std::vector<float> s(kBins);
    for (float& v : s) v = u(rng);
    a.analyzeSpectrum(s, static_cast<float>(k));
  }
  const auto& list = a.spectralFluxSamples;
  float sum = 0.0f;
  // Summed from the oldest sample forwards in float, since the next check compares bits and a
  // different order of addition could change the last one.
  for (int i = 0; i <= 28; ++i) sum += list[i].spectralFlux;
  EXPECT_EQ(FloatBits(list[15].threshold), FloatBits((sum / 29.0f) * 1.5f));
  EXPECT_EQ(list[15].prunedSpectralFlux, std::max(0.0f, list[15].spectralFlux - list[15].threshold));
  // One sample was thresholded, so the index moved on by exactly one from its start at 15.
  EXPECT_EQ(a.indexToProcess, 16);
  for (int i = 0; i < 30; ++i) {
    if (i != 15) {
      EXPECT_EQ(list[i].threshold, 0.0f) << i;
    }
  }
}

TEST(SpectralFluxAnalyzer, FluxCountsOnlyRisesAndTheFirstWindowIsItsOwnSum) {
  SpectralFluxAnalyzer a;
  std::vector<float> first = {1.0f, 2.0f, 3.0f};
  std::vector<float> second = {2.0f, 1.0f, 3.5f};
  a.analyzeSpectrum(first, 0.0f);
  a.analyzeSpectrum(second, 1.0f);
  // The spectrum before the first one is all zeros, so the flux is 1 + 2 + 3 = 6.
  EXPECT_EQ(a.spectralFluxSamples[0].spectralFlux, 6.0f);
  // The bins change by +1, -1 and +0.5. The fall is dropped instead of subtracted, which gives
  // 1.5, not 0.5.
  EXPECT_EQ(a.spectralFluxSamples[1].spectralFlux, 1.5f);
  EXPECT_EQ(a.spectralFluxSamples[1].time, 1.0f);
}

TEST(SpectralFluxAnalyzer, SilenceHasNoFluxNoThresholdAndNoPeak) {
  for (const SpectralFluxInfo& s : AnalyzeSilenceWithLoudWindows(100, {})) {
    EXPECT_EQ(s.spectralFlux, 0.0f);
    EXPECT_EQ(s.threshold, 0.0f);
    EXPECT_EQ(s.prunedSpectralFlux, 0.0f);
    EXPECT_FALSE(s.isPeak);
  }
}

TEST(SpectralFluxAnalyzer, OneLoudWindowIsThePeakWhereverPeaksCanBe) {
  const int n = 100;
  struct Case {
    int loud;
    std::vector<int> peaks;
  };
  // With n = 100, samples 15 to 85 get a threshold but only 15 to 84 are tested as peaks. A lone
  // flux F has the threshold F / 29 × 1.5, about 0.05 F, so its pruned value stays well above the
  // zeros beside it. The cases sit on both sides of each limit.
  const Case cases[] = {
      {14, {}},                                                   // tested while its pruned value is still 0
      {15, {15}},  {50, {50}}, {n - 16, {n - 16}}, {n - 15, {}},  // never tested
      {n - 1, {}},
  };
  for (const Case& c : cases) {
    const auto list = AnalyzeSilenceWithLoudWindows(n, {c.loud});
    EXPECT_EQ(PeakIndices(list), c.peaks) << "loud window " << c.loud;
    EXPECT_GT(list[c.loud].spectralFlux, 0.0f);
    // The case n - 1 has no following sample to look at.
    if (c.loud + 1 < n) {
      EXPECT_EQ(list[c.loud + 1].spectralFlux, 0.0f) << "a fall counts as no flux";
    }
  }
}

TEST(SpectralFluxAnalyzer, APlateauOfEqualPrunedValuesHasNoPeak) {
  SpectralFluxAnalyzer a;
  // The averaging windows of samples 40 and 41 both contain the two tens, so both thresholds are
  // 20 / 29 × 1.5, about 1.03, and both pruned values about 8.97.
  for (int k = 0; k < 80; ++k) a.analyzeFlux((k == 40 || k == 41) ? 10.0f : 0.0f, static_cast<float>(k));
  const auto& list = a.spectralFluxSamples;
  // Without this check the test would also pass if both values had been pruned to zero. It shows
  // that the missing peak is due to the strict comparison between equals.
  ASSERT_GT(list[40].prunedSpectralFlux, 0.0f);
  EXPECT_EQ(list[40].prunedSpectralFlux, list[41].prunedSpectralFlux);
  EXPECT_TRUE(PeakIndices(list).empty());
}

TEST(SpectralFluxAnalyzer, FewerThan30WindowsLeaveEverySampleUnprocessed) {
  for (int n : {1, 2, 15, 29}) {
    // Window 0 is loud so that at least one flux is above zero. For n = 1 both indices are 0.
    const auto list = AnalyzeSilenceWithLoudWindows(n, {0, n / 2});
    ASSERT_EQ(list.size(), static_cast<size_t>(n));
    for (const SpectralFluxInfo& s : list) {
      EXPECT_EQ(s.threshold, 0.0f) << n;
      EXPECT_EQ(s.prunedSpectralFlux, 0.0f) << n;
      EXPECT_FALSE(s.isPeak) << n;
    }
  }
}

TEST(SpectralFluxAnalyzer, MatchesTheDetectorWrittenAsASecondPass) {
  std::mt19937 rng(11);
  std::exponential_distribution<float> e(1.0f);
  // The smallest lengths sit at the limits: 30 windows threshold one sample but test no peak, 31
  // threshold two samples and can mark only sample 15.
  for (int n : {30, 31, 45, 400}) {
    SpectralFluxAnalyzer a;
    std::vector<float> flux;
    for (int k = 0; k < n; ++k) {
      std::vector<float> s(kBins);
      // Tripling each ninth window makes its flux stand out, so that there are clear peaks among
      // the noise.
      for (float& v : s) v = e(rng) * ((k % 9 == 0) ? 3.0f : 1.0f);
      a.analyzeSpectrum(s, static_cast<float>(k) * 0.5f);
      // The second pass gets the analyzer's own flux values, so this comparison covers thresholds,
      // pruning and peaks but not the flux sum.
      flux.push_back(a.spectralFluxSamples.back().spectralFlux);
    }
    SCOPED_TRACE(n);
    ExpectSameSamples(OfflineDetector(flux, 0.5f), a.spectralFluxSamples);
    for (int i = 0; i < n; ++i) {
      // States the untouched ranges directly, without the reference detector. The two limits
      // differ by one because sample n-15 has a threshold but is not tested as a peak.
      if (i < 15 || i >= n - 14) {
        EXPECT_EQ(a.spectralFluxSamples[i].threshold, 0.0f) << i;
      }
      if (i < 15 || i > n - 16) {
        EXPECT_FALSE(a.spectralFluxSamples[i].isPeak) << i;
      }
    }
  }
}

TEST(SpectralFluxAnalyzer, TreatsAShortSpectrumLikeOnePaddedWithZeros) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  SpectralFluxAnalyzer shortFed, longFed, fluxFed;
  for (int k = 0; k < 60; ++k) {
    std::vector<float> s(kBins);
    for (float& v : s) v = u(rng);
    std::vector<float> padded(s);
    padded.resize(1024, 0.0f);
    shortFed.analyzeSpectrum(s, static_cast<float>(k));
    longFed.analyzeSpectrum(padded, static_cast<float>(k));
    // Replays only the flux numbers of the first analyzer. Equal results show that nothing after
    // the flux sum depends on the spectrum itself.
    fluxFed.analyzeFlux(shortFed.spectralFluxSamples.back().spectralFlux, static_cast<float>(k));
  }
  ExpectSameSamples(longFed.spectralFluxSamples, shortFed.spectralFluxSamples);
  ExpectSameSamples(shortFed.spectralFluxSamples, fluxFed.spectralFluxSamples);
  EXPECT_EQ(shortFed.curSpectrum, longFed.curSpectrum);
}

TEST(SpectralFluxAnalyzer, RefusesASpectrumLongerThanItsBuffers) {
  SpectralFluxAnalyzer a;
  // One value more than the 1024 the buffers hold. The list must still be empty afterwards, so the
  // refusal comes before a sample is added.
  EXPECT_THROW(a.analyzeSpectrum(std::vector<float>(1025, 1.0f), 0.0f), std::length_error);
  EXPECT_TRUE(a.spectralFluxSamples.empty());
}

TEST(SpectralFluxAnalyzer, LogsASampleWithItsThresholdWindow) {
  SpectralFluxAnalyzer a;
  // The spike at index 30 lies at 30 × 0.5 = 15 seconds. The logged window reaches 15 samples to
  // either side, from 7.5 to 22.5 seconds.
  for (int k = 0; k < 60; ++k) a.analyzeFlux(k == 30 ? 8.0f : 0.0f, static_cast<float>(k) * 0.5f);
  // Capturing starts only after the feeding, otherwise the "Not ready yet" lines would be counted
  // too.
  engine::LogCapture log;
  a.logSample(30);
  ASSERT_EQ(log.Lines().size(), 1u);
  const float threshold = a.spectralFluxSamples[30].threshold;
  EXPECT_EQ(log.Lines()[0],
            fmt::format("Peak detected at song time 15 with pruned flux of {} (8 over thresh of {}).\n"
                        "Thresh calculated on time window of 7.5-22.5 (15 seconds) containing 30 samples.",
                        8.0f - threshold, threshold));
}

}  // namespace
