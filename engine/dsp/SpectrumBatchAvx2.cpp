// The lane kernel with four windows per AVX2 register. Only this file is
// compiled for AVX2 (no FMA: the kernel's products and sums stay separate
// roundings); the CPU is checked before it is called. All standard headers
// come before the target switch so no shared inline code is built for AVX2.
#include "engine/dsp/SpectrumBatch.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

// clang has no such pragma; it builds the file for AVX2 from the -mavx2 the
// build gives it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {
typedef double V __attribute__((vector_size(32)));
typedef float VF __attribute__((vector_size(16)));
constexpr int kLanes = 4;
inline V VSqrt(V x) { return (V)_mm256_sqrt_pd((__m256d)x); }

// Four samples of each of four windows, widened (exactly) and transposed so
// that out[j] holds sample offset + j of every window.
inline void LoadLanes(const float* const* src, int offset, V* out) {
  const __m256d d0 = _mm256_cvtps_pd(_mm_loadu_ps(src[0] + offset));
  const __m256d d1 = _mm256_cvtps_pd(_mm_loadu_ps(src[1] + offset));
  const __m256d d2 = _mm256_cvtps_pd(_mm_loadu_ps(src[2] + offset));
  const __m256d d3 = _mm256_cvtps_pd(_mm_loadu_ps(src[3] + offset));
  const __m256d t0 = _mm256_unpacklo_pd(d0, d1);
  const __m256d t1 = _mm256_unpackhi_pd(d0, d1);
  const __m256d t2 = _mm256_unpacklo_pd(d2, d3);
  const __m256d t3 = _mm256_unpackhi_pd(d2, d3);
  out[0] = (V)_mm256_permute2f128_pd(t0, t2, 0x20);
  out[1] = (V)_mm256_permute2f128_pd(t1, t3, 0x20);
  out[2] = (V)_mm256_permute2f128_pd(t0, t2, 0x31);
  out[3] = (V)_mm256_permute2f128_pd(t1, t3, 0x31);
}
}  // namespace

#include "engine/dsp/SpectrumKernel.inl"

namespace engine::dsp::detail {
void HannSpectrumAvx2(const HannSpectrum::Tables& t, const float* samples, int count, float* out, size_t binStride) {
  RunKernel(t, samples, count, out, binStride);
}
}  // namespace engine::dsp::detail

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
#endif
