// The analysis's signal-processing routines: exact trigonometry, the Hann
// window, the FFT, the magnitude, and the batch kernels' bit-identity with the
// plain composition of those routines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/dsp/ExactTrig.h"
#include "engine/dsp/Fft.h"
#include "engine/dsp/SpectrumBatch.h"
#include "engine/dsp/Window.h"

namespace dsp = engine::dsp;

namespace {

// The window length used throughout: 1024 samples, which give 513 bins from 0 to 512.
constexpr int kN = 1024;

// Collects 1024 angles that go once round the circle, 2 pi n / 1024, and ten negative ones that
// double from -2 pi / 1024 to -pi. The bracketing is part of the test data, since another order of
// operations can round to a neighbouring double.
std::vector<double> TrigArguments() {
  std::vector<double> args;
  for (int n = 0; n < kN; ++n) args.push_back((static_cast<double>(n) * (2.0 * std::numbers::pi)) / kN);
  for (int s = 0; s < 10; ++s) args.push_back(((std::ldexp(1.0, s) * -2.0) * std::numbers::pi) / kN);
  return args;
}

// The gap from |v| to the next larger double: 2^-52 for 1.0, and the smallest denormal for 0.
double Ulp(double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

// The spectrum the analysis asks for, written out step by step with the
// public routines: widen, window, FFT, magnitude, scale, round to float.
std::vector<float> ReferenceSpectrum(const float* window) {
  // The tables and the transform depend only on kN, so they are built on the first call and shared
  // by later ones.
  static const std::vector<double> hann = dsp::HannCoefficients(kN);
  static const double scale = dsp::SignalScaleFactor(hann);
  static const dsp::Fft fft(kN, 0);
  std::vector<double> x(window, window + kN);
  std::vector<double> windowed = dsp::Multiply(x, hann);
  std::vector<double> mags = dsp::Magnitude(fft.Execute(windowed));
  std::vector<double> scaled = dsp::Multiply(mags, scale);
  // The one rounding to float comes last, after scaling in double. Rounding earlier could change
  // the last bit, and the kernel tests compare bits.
  return std::vector<float>(scaled.begin(), scaled.end());
}

TEST(ExactTrig, AgreesWithExtendedPrecisionAndIsFarFromRoundingTies) {
  for (double x : TrigArguments()) {
    for (bool cosine : {true, false}) {
      const dsp::DoubleDouble dd = cosine ? dsp::CosDoubleDouble(x) : dsp::SinDoubleDouble(x);
      const double ours = cosine ? dsp::CorrectlyRoundedCos(x) : dsp::CorrectlyRoundedSin(x);
      // The reference is useful only where long double is wider than double, as on x86. The factor
      // 1 + 1e-3 in the bound below allows for its own rounding.
      const long double wide = cosine ? cosl(static_cast<long double>(x)) : sinl(static_cast<long double>(x));
      // Within half an ulp (plus long double's own error) of the true value.
      EXPECT_LE(std::fabs(static_cast<long double>(ours) - wide), 0.5L * Ulp(ours) * (1.0L + 1e-3L)) << x;
      // The double-double value is not within 1e-9 ulp of a tie, so rounding
      // it once gives the correctly rounded result.
      if (ours != 0.0) {
        // A tie is a low part of exactly half an ulp of the high part. The distance is measured in
        // ulps: a low part of 0.3 ulp is 0.2 away from a tie.
        const double distanceToTie = std::fabs(std::fabs(dd.lo) - 0.5 * Ulp(dd.hi)) / Ulp(dd.hi);
        EXPECT_GT(distanceToTie, 1e-9) << x;
      }
      // glibc is accurate to within an ulp; we may differ from it by at most that.
      const double libm = cosine ? std::cos(x) : std::sin(x);
      EXPECT_LE(std::fabs(ours - libm), Ulp(libm)) << x;
    }
  }
}

// The double nearest pi is slightly less than pi, so its sine is the tiny remainder 1.22e-16 and
// not 0. The cosine of its half is likewise 6.12e-17.
TEST(ExactTrig, GivesTheKnownValuesNearTheZeros) {
  EXPECT_EQ(dsp::CorrectlyRoundedCos(0.0), 1.0);
  EXPECT_EQ(dsp::CorrectlyRoundedSin(0.0), 0.0);
  EXPECT_EQ(dsp::CorrectlyRoundedCos(std::numbers::pi / 2), 6.123233995736766e-17);
  EXPECT_EQ(dsp::CorrectlyRoundedSin(std::numbers::pi), 1.2246467991473532e-16);
  EXPECT_EQ(dsp::CorrectlyRoundedCos(std::numbers::pi), -1.0);
}

// Periodic means that the cosine repeats after 1024 samples and not 1023. The peak therefore falls
// exactly on sample 512, and sample 1023 mirrors sample 1 instead of returning to zero.
TEST(HannWindow, IsThePeriodicFormScalingTheSignalByTwo) {
  const std::vector<double> w = dsp::HannCoefficients(kN);
  ASSERT_EQ(w.size(), static_cast<size_t>(kN));
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[512], 1.0);
  EXPECT_NEAR(w[1023], w[1], 1e-18);
  EXPECT_NEAR(w[256], 0.5, 1e-16);
  const double s = dsp::SignalScaleFactor(w);
  // The window averages one half, so a factor of 2 brings a constant signal back to its level.
  EXPECT_NEAR(s, 2.0, 1e-14);
  EXPECT_THROW(dsp::HannCoefficients(0), std::invalid_argument);
}

// The sum of both arguments has to be a power of two: 1000 + 24 = 1024 is accepted, while 1000 +
// 20 = 1020 and 1000 alone are refused.
TEST(Fft, AcceptsOnlyPowerOfTwoLengths) {
  EXPECT_THROW(dsp::Fft(1000, 0), std::invalid_argument);
  EXPECT_THROW(dsp::Fft(1000, 20), std::invalid_argument);
  EXPECT_THROW(dsp::Fft(0, 0), std::invalid_argument);
  EXPECT_NO_THROW(dsp::Fft(1000, 24));
  const dsp::Fft fft(kN, 0);
  EXPECT_EQ(fft.transformLength(), kN);
  EXPECT_EQ(fft.outputBins(), 513);
  EXPECT_EQ(fft.scaleFactor(), std::numbers::sqrt2 / kN);
  // The input must have the full length; half a window is refused, not filled up.
  EXPECT_THROW(fft.Execute(std::vector<double>(512)), std::invalid_argument);
}

// Compares the transform with the defining sum, worked out in long double so that the reference's
// own error stays far below the tolerance. Each bin costs 1024 terms, so only the edges and a few
// bins between are checked.
TEST(Fft, IsTheScaledDiscreteFourierTransform) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(kN);
  for (double& v : x) v = u(rng);
  const std::vector<std::complex<double>> out = dsp::Fft(kN, 0).Execute(x);
  const double scale = std::numbers::sqrt2 / kN;
  for (int m : {0, 1, 2, 17, 100, 255, 256, 511, 512}) {
    std::complex<long double> sum = 0;
    for (int n = 0; n < kN; ++n) {
      const long double angle = -2.0L * std::numbers::pi_v<long double> * m * n / kN;
      sum += static_cast<long double>(x[n]) * std::complex<long double>(std::cos(angle), std::sin(angle));
    }
    std::complex<double> expected(static_cast<double>(sum.real()) * scale, static_cast<double>(sum.imag()) * scale);
    // Bins 0 and 512 have no separate negative-frequency partner, so they do without the factor
    // sqrt 2 that the others carry, and for real input their imaginary part is zero.
    if (m == 0 || m == 512) expected = {expected.real() / std::numbers::sqrt2, 0.0};
    EXPECT_NEAR(out[m].real(), expected.real(), 1e-12) << "bin " << m;
    EXPECT_NEAR(out[m].imag(), expected.imag(), 1e-12) << "bin " << m;
  }
}

// For 3 and -4 the result is 4 * sqrt(1 + 0.75^2) = 5. Squaring 1e-300 directly would underflow to
// 0, whereas the ratio of the parts is 1. The zero case comes out as 0 and not as the NaN of 0 /
// 0.
TEST(ComplexMagnitude, ScalesTheSmallerPartByTheLarger) {
  EXPECT_EQ(dsp::ComplexMagnitude({0.0, 0.0}), 0.0);
  EXPECT_EQ(dsp::ComplexMagnitude({-3.0, 0.0}), 3.0);
  EXPECT_EQ(dsp::ComplexMagnitude({3.0, -4.0}), 4.0 * std::sqrt(1.0 + 0.75 * 0.75));
  EXPECT_EQ(dsp::ComplexMagnitude({1e-300, 1e-300}), 1e-300 * std::sqrt(2.0));
}

TEST(WindowSpectrum, OfAConstantIsTheLevelAndTheWindowsLeakage) {
  for (float c : {0.25f, -0.7f, 1.0f}) {
    std::vector<float> window(kN, c);
    const std::vector<float> spectrum = ReferenceSpectrum(window.data());
    EXPECT_NEAR(spectrum[0], std::fabs(c), 1e-6) << c;
    // The window puts half as much into bin 1 as into bin 0, and bin 1 also carries the factor
    // sqrt 2, so a level of 1 reads sqrt 2 / 2, about 0.707.
    EXPECT_NEAR(spectrum[1], std::fabs(c) / std::numbers::sqrt2, 1e-6) << c;
    for (int m = 2; m <= 512; ++m) EXPECT_NEAR(spectrum[m], 0.0f, 1e-6) << "bin " << m;
  }
}

// For an amplitude of 0.8 the bin reads 0.8 / sqrt 2, about 0.566, and each neighbour about 0.283.
TEST(WindowSpectrum, OfASineOnABinIsItsRmsWithHalfOnEachNeighbour) {
  // (On bins 1 and 511 a neighbour is bin 0 or 512, which keep only the real
  // part; a sine leaks none there.)
  for (int bin : {2, 37, 300, 510}) {
    const float amplitude = 0.8f;
    std::vector<float> window(kN);
    for (int n = 0; n < kN; ++n) {
      window[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * bin * n / kN));
    }
    const std::vector<float> spectrum = ReferenceSpectrum(window.data());
    EXPECT_NEAR(spectrum[bin], amplitude / std::numbers::sqrt2, 1e-5) << bin;
    EXPECT_NEAR(spectrum[bin - 1], amplitude / (2 * std::numbers::sqrt2), 1e-5) << bin;
    EXPECT_NEAR(spectrum[bin + 1], amplitude / (2 * std::numbers::sqrt2), 1e-5) << bin;
    for (int m = 0; m <= 512; ++m) {
      if (std::abs(m - bin) > 1) {
        EXPECT_NEAR(spectrum[m], 0.0f, 1e-5) << "bin " << m << " of sine on " << bin;
      }
    }
  }
}

// Windows with ordinary and awkward contents: noise, silence, constants,
// denormals, full scale, a click.
std::vector<float> AwkwardWindows(int count) {
  // The fixed seed and the cycle of six kinds make the contents repeatable. Five windows stop
  // before the click; thirteen hold each kind twice and noise a third time.
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> s(static_cast<size_t>(count) * kN);
  for (int w = 0; w < count; ++w) {
    float* x = s.data() + static_cast<size_t>(w) * kN;
    for (int n = 0; n < kN; ++n) {
      switch (w % 6) {
        case 0:
          x[n] = u(rng);
          break;
        case 1:
          x[n] = 0.0f;
          break;
        case 2:
          x[n] = -0.5f;
          break;
        case 3:
          // Multiples 0 to 6 of the smallest denormal, which would turn into zeros if a kernel
          // flushed denormals.
          x[n] = std::numeric_limits<float>::denorm_min() * static_cast<float>(n % 7);
          break;
        case 4:
          // Alternating full-scale samples put the signal at the highest bin, 512.
          x[n] = (n % 2) ? 1.0f : -1.0f;
          break;
        default:
          x[n] = n == 300 ? 1.0f : u(rng) * 1e-4f;
          break;
      }
    }
  }
  return s;
}

// Runs each test once per kernel; a kernel that the CPU cannot run is skipped, not failed.
class SpectrumKernelTest : public ::testing::TestWithParam<dsp::HannSpectrum::Kernel> {};

TEST_P(SpectrumKernelTest, GivesTheSameBitsAsThePlainComposition) {
  if (!dsp::HannSpectrum::Supported(GetParam())) GTEST_SKIP() << "CPU lacks this kernel";
  const dsp::HannSpectrum batch(GetParam());
  // If the object had picked another kernel, the comparison would pass without testing the one
  // asked for.
  ASSERT_EQ(batch.kernel(), GetParam());
  for (int count : {1, 2, 3, 5, 13}) {  // full groups and partial ones
    const std::vector<float> samples = AwkwardWindows(count);
    std::vector<float> out(static_cast<size_t>(count) * dsp::HannSpectrum::kBins);
    batch.ComputeWindowMajor(samples.data(), count, out.data());
    for (int w = 0; w < count; ++w) {
      const std::vector<float> expected = ReferenceSpectrum(samples.data() + static_cast<size_t>(w) * kN);
      for (int m = 0; m < dsp::HannSpectrum::kBins; ++m) {
        // Comparing bit patterns also tells -0.0 from 0.0, which == treats as equal.
        ASSERT_EQ(std::bit_cast<uint32_t>(out[static_cast<size_t>(w) * 513 + m]), std::bit_cast<uint32_t>(expected[m]))
            << "window " << w << " of " << count << ", bin " << m;
      }
    }
  }
}

// Here the values of one bin lie side by side: window w of bin m is at m * stride + w, so window 4
// of bin 2 is at 2 * 9 + 4 = 22. The three places after the six windows of each row must stay
// untouched.
TEST_P(SpectrumKernelTest, WritesBinMajorRowsWithTheGivenStride) {
  if (!dsp::HannSpectrum::Supported(GetParam())) GTEST_SKIP() << "CPU lacks this kernel";
  const dsp::HannSpectrum batch(GetParam());
  const int count = 6;
  const size_t stride = 9;
  const std::vector<float> samples = AwkwardWindows(count);
  // Magnitudes are not negative, so -7 cannot be mistaken for a result.
  std::vector<float> out(stride * dsp::HannSpectrum::kBins, -7.0f);
  batch.Compute(samples.data(), count, out.data(), stride);
  for (int w = 0; w < count; ++w) {
    const std::vector<float> expected = ReferenceSpectrum(samples.data() + static_cast<size_t>(w) * kN);
    for (int m = 0; m < dsp::HannSpectrum::kBins; ++m) ASSERT_EQ(out[m * stride + w], expected[m]);
  }
  for (int m = 0; m < dsp::HannSpectrum::kBins; ++m) {
    for (size_t w = count; w < stride; ++w) ASSERT_EQ(out[m * stride + w], -7.0f) << "padding overwritten";
  }
}

// The kernel's name becomes part of the test's name, so a failure shows which kernel differed.
INSTANTIATE_TEST_SUITE_P(EveryKernel, SpectrumKernelTest,
                         ::testing::Values(dsp::HannSpectrum::Kernel::Scalar, dsp::HannSpectrum::Kernel::Sse2,
                                           dsp::HannSpectrum::Kernel::Avx2),
                         [](const auto& testCase) { return std::string(dsp::HannSpectrum::Name(testCase.param)); });

}  // namespace
