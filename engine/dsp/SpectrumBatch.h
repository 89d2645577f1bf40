// SpectrumBatch: magnitude spectra of many 1024-sample windows at once, as the
// song analysis uses them: the window's samples widened to double, times the
// Hann coefficients, the FFT of Fft.h, the magnitude of each of the 513 bins
// times the signal scale factor, rounded to float.
//
// The result is bit-identical to composing HannCoefficients, SignalScaleFactor,
// Fft and ComplexMagnitude window by window; the speed comes from running
// several windows in the lanes of one SIMD register (each lane does exactly
// the reference operations in the reference order) and from tables of the
// twiddle factors (the stage recurrence gives the same values in every block,
// so it is run once). Output rows of the last stage that no bin reads are
// skipped.
#pragma once
#include <cstddef>
#include <vector>

namespace engine::dsp {

class HannSpectrum {
public:
  static constexpr int kWindow = 1024;
  static constexpr int kBins = kWindow / 2 + 1;

  enum class Kernel { Auto, Scalar, Sse2, Avx2 };

  // Auto picks the widest kernel the CPU runs; all kernels give the same bits.
  explicit HannSpectrum(Kernel kernel = Kernel::Auto);

  Kernel kernel() const { return kernel_; }
  static bool Supported(Kernel kernel);
  static const char* Name(Kernel kernel);

  // Spectra of `count` consecutive windows: window w is
  // samples[w*1024 .. w*1024 + 1023]. Bin m of window w is stored at
  // out[m * binStride + w] (bin-major, so a later pass can walk many windows'
  // bin m together); binStride >= count. Thread-safe (const, own scratch).
  void Compute(const float* samples, int count, float* out, size_t binStride) const;

  // Window-major: bin m of window w at out[w * kBins + m].
  void ComputeWindowMajor(const float* samples, int count, float* out) const;

  struct Tables {
    alignas(64) double hann[kWindow];
    double signalScale;         // S
    double fftScale;            // √2 / 1024
    double twiddleRe[kWindow];  // stage s at offset kWindow - 2*h(s): h entries
    double twiddleIm[kWindow];
    int bitReverse[kBins];
  };
  const Tables& tables() const { return *tables_; }

private:
  Kernel kernel_;
  const Tables* tables_;
};

// Kernels, one per instruction set (SpectrumBatch*.cpp).
namespace detail {
void HannSpectrumScalar(const HannSpectrum::Tables& t, const float* samples, int count, float* out, size_t binStride);
void HannSpectrumSse2(const HannSpectrum::Tables& t, const float* samples, int count, float* out, size_t binStride);
void HannSpectrumAvx2(const HannSpectrum::Tables& t, const float* samples, int count, float* out, size_t binStride);
}  // namespace detail

}  // namespace engine::dsp
