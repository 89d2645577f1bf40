// Fft: the analysis's real-input FFT, radix-2 decimation in frequency.
//
// The arithmetic is fixed so that every implementation gives the same bits:
// in place on the input in natural order, log2(N) stages; stage s has
// half-span h = N / 2^(s+1); in each block of 2h the twiddle starts at 1 + 0i
// and after each butterfly (a, b) -> (a + b, (a - b)·twiddle) it is multiplied
// by cos θ + i·sin θ, θ = ((2^s·-2.0)·π) / N. The outputs come out in
// bit-reversed order and are scaled by √2 / N while being put back in natural
// order; bins 0 and N/2 are then replaced by (re / √2, 0). All in double.
#pragma once
#include <complex>
#include <span>
#include <vector>

namespace engine::dsp {

class Fft {
public:
  // `length` input samples plus `zeroPadding` zeros; the sum must be a power of
  // two (std::invalid_argument otherwise).
  Fft(int length, int zeroPadding = 0);

  int transformLength() const { return n_; }
  int outputBins() const { return n_ / 2 + 1; }
  double scaleFactor() const { return scale_; }  // √2 / N

  // `input` must hold `length` values; returns outputBins() values.
  std::vector<std::complex<double>> Execute(std::span<const double> input) const;

  // cos θ and sin θ of a stage (correctly rounded), for the batch kernels.
  static double StageCos(int stage, int n);
  static double StageSin(int stage, int n);

private:
  int length_;
  int n_;
  int log2n_;
  double scale_;
  std::vector<int> bitReverse_;
};

// |z| as a·sqrt(1 + (b/a)²), a the larger and b the smaller of |re| and |im|;
// 0 when both are 0.
double ComplexMagnitude(std::complex<double> z);
std::vector<double> Magnitude(std::span<const std::complex<double>> spectrum);

}  // namespace engine::dsp
