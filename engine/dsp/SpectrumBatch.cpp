/*
 * Turns batches of sample windows into Hann-weighted magnitude spectra. The window, twiddles, bit
 * reversal and scales are computed once into tables shared by all instances; the constructor
 * settles on a kernel the machine can run, and Compute dispatches to it. Output is grouped by bin,
 * and ComputeWindowMajor reorders it by window. The scalar kernel repeats the arithmetic of
 * Fft::Execute step by step, reading twiddles from the table instead of stepping them.
 */
#include "engine/dsp/SpectrumBatch.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/Fft.h"
#include "engine/dsp/Window.h"

namespace engine::dsp {

namespace {

const HannSpectrum::Tables& SharedTables() {
  // Built once; immutable afterwards, so every thread may read it.
  static const HannSpectrum::Tables* tables = [] {
    auto* t = new HannSpectrum::Tables();
    const std::vector<double> w = HannCoefficients(HannSpectrum::kWindow);
    for (int n = 0; n < HannSpectrum::kWindow; ++n) t->hann[n] = w[static_cast<size_t>(n)];
    t->signalScale = SignalScaleFactor(w);
    Fft fft(HannSpectrum::kWindow);
    t->fftScale = fft.scaleFactor();
    // The twiddle recurrence of a stage restarts at 1 + 0i in every block, so
    // its values depend only on the stage and the step: run it once.
    int s = 0;
    // s and h move together: stage s has half-span kWindow / 2^(s+1), as in Fft::Execute.
    for (int h = HannSpectrum::kWindow / 2; h >= 1; h >>= 1, ++s) {
      const double c = Fft::StageCos(s, HannSpectrum::kWindow);
      const double d = Fft::StageSin(s, HannSpectrum::kWindow);
      double tr = 1.0, ti = 0.0;
      // The stages lie end to end: the first, with h = kWindow / 2, starts at 0, the next at
      // kWindow / 2, then at 3/4 of kWindow. The kernel finds them by the same formula, so both
      // must change together.
      double* outRe = t->twiddleRe + (HannSpectrum::kWindow - 2 * h);
      double* outIm = t->twiddleIm + (HannSpectrum::kWindow - 2 * h);
      for (int k = 0; k < h; ++k) {
        outRe[k] = tr;
        outIm[k] = ti;
        const double ntr = c * tr - d * ti;
        const double nti = c * ti + d * tr;
        tr = ntr;
        ti = nti;
      }
    }
    for (int m = 0; m < HannSpectrum::kBins; ++m) {
      int r = 0;
      // The ten bits are written out here and must stay equal to log2 of kWindow. Bin 1 maps to
      // 512.
      for (int b = 0; b < 10; ++b) r |= ((m >> b) & 1) << (9 - b);
      t->bitReverse[m] = r;
    }
    return t;
  }();
  return *tables;
}

bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // Asked at run time, since the machine running the program may differ from the one that built
  // it.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

namespace detail {

// The plain version of the lane kernel: one window at a time, same tables.
void HannSpectrumScalar(const HannSpectrum::Tables& t, const float* samples, int count, float* out, size_t binStride) {
  constexpr int N = HannSpectrum::kWindow;
  // Reused for every window; the loop that applies the Hann weights overwrites all N entries, so
  // nothing carries over.
  std::vector<double> re(N), im(N);
  for (int w = 0; w < count; ++w) {
    const float* src = samples + static_cast<size_t>(w) * N;
    for (int n = 0; n < N; ++n) {
      // The sample is widened before the multiplication, so the product is formed in double.
      re[n] = static_cast<double>(src[n]) * t.hann[n];
      im[n] = 0.0;
    }
    for (int h = N / 2; h >= 1; h >>= 1) {
      const double* twr = t.twiddleRe + (N - 2 * h);
      const double* twi = t.twiddleIm + (N - 2 * h);
      for (int start = 0; start < N; start += 2 * h) {
        for (int k = 0; k < h; ++k) {
          const int a = start + k, b = a + h;
          const double ar = re[a], ai = im[a], br = re[b], bi = im[b];
          re[a] = ar + br;
          im[a] = ai + bi;
          const double dr = ar - br, di = ai - bi;
          re[b] = dr * twr[k] - di * twi[k];
          im[b] = dr * twi[k] + di * twr[k];
        }
      }
    }
    for (int m = 0; m < HannSpectrum::kBins; ++m) {
      const int j = t.bitReverse[m];
      double xr = re[j] * t.fftScale;
      double xi = im[j] * t.fftScale;
      // The first and last bins lose the √2 in the scale and their imaginary part, as at the end
      // of Fft::Execute.
      if (m == 0 || m == HannSpectrum::kBins - 1) {
        xr = xr / std::numbers::sqrt2;
        xi = 0.0;
      }
      const double mag = ComplexMagnitude({xr, xi});
      // Bin m of window w lands at m * binStride + w: with a stride of 4, bin 2 of window 1 is at
      // 9. The stride must be at least count, or neighbouring bins overwrite each other. Only here
      // is the value rounded to float.
      out[static_cast<size_t>(m) * binStride + static_cast<size_t>(w)] = static_cast<float>(mag * t.signalScale);
    }
  }
}

}  // namespace detail

HannSpectrum::HannSpectrum(Kernel kernel) : tables_(&SharedTables()) {
  if (kernel == Kernel::Auto) kernel = CpuHasAvx2() ? Kernel::Avx2 : Kernel::Sse2;
  // An unsupported request falls back to the scalar kernel without an error. This also covers Auto
  // on other processors, where the line above may pick Sse2.
  if (!Supported(kernel)) kernel = Kernel::Scalar;
  kernel_ = kernel;
}

bool HannSpectrum::Supported(Kernel kernel) {
  switch (kernel) {
    case Kernel::Auto:
    case Kernel::Scalar:
      return true;
#if defined(__x86_64__)
    case Kernel::Sse2:
      // SSE2 belongs to the x86-64 baseline, so it needs no check at run time.
      return true;
    case Kernel::Avx2:
      return CpuHasAvx2();
#else
    default:
      return false;
#endif
  }
  return false;
}

const char* HannSpectrum::Name(Kernel kernel) {
  switch (kernel) {
    case Kernel::Auto:
      return "auto";
    case Kernel::Scalar:
      return "scalar";
    case Kernel::Sse2:
      return "sse2";
    case Kernel::Avx2:
      return "avx2";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

void HannSpectrum::Compute(const float* samples, int count, float* out, size_t binStride) const {
  if (count <= 0) return;
  switch (kernel_) {
#if defined(__x86_64__)
    case Kernel::Avx2:
      detail::HannSpectrumAvx2(*tables_, samples, count, out, binStride);
      return;
    case Kernel::Sse2:
      detail::HannSpectrumSse2(*tables_, samples, count, out, binStride);
      return;
#endif
    // Takes Scalar; Auto does not get here because the constructor has replaced it.
    default:
      detail::HannSpectrumScalar(*tables_, samples, count, out, binStride);
      return;
  }
}

void HannSpectrum::ComputeWindowMajor(const float* samples, int count, float* out) const {
  if (count <= 0) return;
  // Holds the whole result a second time, with a stride of exactly count, before it is transposed.
  // For two windows, bin 3 of window 1 moves from 3 * 2 + 1 = 7 to kBins + 3.
  std::vector<float> binMajor(static_cast<size_t>(kBins) * static_cast<size_t>(count));
  Compute(samples, count, binMajor.data(), static_cast<size_t>(count));
  for (int w = 0; w < count; ++w) {
    for (int m = 0; m < kBins; ++m) {
      out[static_cast<size_t>(w) * kBins + static_cast<size_t>(m)] =
          binMajor[static_cast<size_t>(m) * static_cast<size_t>(count) + static_cast<size_t>(w)];
    }
  }
}

}  // namespace engine::dsp
