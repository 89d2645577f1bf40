/*
 * Transforms real input with a radix-2 FFT whose order of operations is part of its contract. The
 * constructor validates the size and prepares the scale and the bit-reversal table; Execute only
 * reads them and works in its own arrays. The stage angles go through the exact trigonometry so
 * that results do not depend on the math library.
 */
#include "engine/dsp/Fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "engine/dsp/ExactTrig.h"

namespace engine::dsp {

namespace {
// For n = 8, stage 0 gives -π/4 and stage 1 gives -π/2. The grouping of the factors is fixed,
// since another order could round differently.
double StageTheta(int stage, int n) {
  return ((std::ldexp(1.0, stage) * -2.0) * std::numbers::pi) / static_cast<double>(n);
}
}  // namespace

double Fft::StageCos(int stage, int n) { return CorrectlyRoundedCos(StageTheta(stage, n)); }
double Fft::StageSin(int stage, int n) { return CorrectlyRoundedSin(StageTheta(stage, n)); }

Fft::Fft(int length, int zeroPadding) : length_(length) {
  const long long total = static_cast<long long>(length) + zeroPadding;
  // The sum is formed in 64 bits so it cannot overflow. A power of two shares no bit with its
  // predecessor: 8 & 7 is 0, while 12 & 11 is 8 and is refused.
  if (length <= 0 || zeroPadding < 0 || total > (1 << 30) || (total & (total - 1)) != 0) {
    throw std::invalid_argument("FFT length must be a power of two, got " + std::to_string(total));
  }
  n_ = static_cast<int>(total);
  log2n_ = 0;
  while ((1 << log2n_) < n_) ++log2n_;
  scale_ = std::numbers::sqrt2 / static_cast<double>(n_);
  bitReverse_.resize(static_cast<size_t>(n_));
  for (int i = 0; i < n_; ++i) {
    int r = 0;
    // Mirrors the low log2n_ bits: with 8 points, index 1 (001) maps to 4 (100) and 3 (011) to 6
    // (110).
    for (int b = 0; b < log2n_; ++b) r |= ((i >> b) & 1) << (log2n_ - 1 - b);
    bitReverse_[static_cast<size_t>(i)] = r;
  }
}

std::vector<std::complex<double>> Fft::Execute(std::span<const double> input) const {
  if (static_cast<int>(input.size()) != length_) {
    throw std::invalid_argument("FFT input has " + std::to_string(input.size()) + " values, expected " +
                                std::to_string(length_));
  }
  std::vector<double> re(static_cast<size_t>(n_), 0.0), im(static_cast<size_t>(n_), 0.0);
  for (int i = 0; i < length_; ++i) re[static_cast<size_t>(i)] = input[static_cast<size_t>(i)];

  for (int s = 0; s < log2n_; ++s) {
    const int h = n_ >> (s + 1);
    const double c = StageCos(s, n_);
    const double d = StageSin(s, n_);
    for (int start = 0; start < n_; start += 2 * h) {
      double tr = 1.0, ti = 0.0;
      for (int k = 0; k < h; ++k) {
        const size_t a = static_cast<size_t>(start + k);
        const size_t b = a + static_cast<size_t>(h);
        // All four values are copied first because the butterfly overwrites its own inputs.
        const double ar = re[a], ai = im[a], br = re[b], bi = im[b];
        re[a] = ar + br;
        im[a] = ai + bi;
        const double dr = ar - br, di = ai - bi;
        re[b] = dr * tr - di * ti;
        im[b] = dr * ti + di * tr;
        // The twiddle is stepped by multiplication and carries its rounding along. Computing it
        // directly per k would change the output bits and break the match with the tables in
        // SpectrumBatch.
        const double ntr = c * tr - d * ti;
        const double nti = c * ti + d * tr;
        tr = ntr;
        ti = nti;
      }
    }
  }

  const int bins = outputBins();
  std::vector<std::complex<double>> out(static_cast<size_t>(bins));
  for (int m = 0; m < bins; ++m) {
    const size_t j = static_cast<size_t>(bitReverse_[static_cast<size_t>(m)]);
    out[static_cast<size_t>(m)] = {re[j] * scale_, im[j] * scale_};
  }
  // Dividing by √2 leaves these two bins scaled by 1 / N instead of √2 / N.
  out[0] = {out[0].real() / std::numbers::sqrt2, 0.0};
  out[static_cast<size_t>(bins - 1)] = {out[static_cast<size_t>(bins - 1)].real() / std::numbers::sqrt2, 0.0};
  return out;
}

double ComplexMagnitude(std::complex<double> z) {
  const double x = std::fabs(z.real());
  const double y = std::fabs(z.imag());
  const double a = x > y ? x : y;
  const double b = x > y ? y : x;
  // Avoids 0 / 0 below. For 3 + 4i, a = 4 and r = 0.75, so the result is 4 * 1.25 = 5, without
  // squaring the parts themselves.
  if (a == 0.0) return 0.0;
  const double r = b / a;
  return a * std::sqrt(1.0 + r * r);
}

std::vector<double> Magnitude(std::span<const std::complex<double>> spectrum) {
  std::vector<double> out(spectrum.size());
  for (size_t i = 0; i < spectrum.size(); ++i) out[i] = ComplexMagnitude(spectrum[i]);
  return out;
}

}  // namespace engine::dsp
