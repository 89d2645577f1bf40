// The lane kernel with two windows per SSE2 register (every x86-64 CPU).
#include "engine/dsp/SpectrumBatch.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstddef>

namespace {
typedef double V __attribute__((vector_size(16)));
typedef float VF __attribute__((vector_size(8)));
constexpr int kLanes = 2;
inline V VSqrt(V x) { return (V)_mm_sqrt_pd((__m128d)x); }

// Two samples of each of two windows, widened (exactly) and transposed.
inline void LoadLanes(const float* const* src, int offset, V* out) {
  const __m128d d0 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src[0] + offset))));
  const __m128d d1 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src[1] + offset))));
  out[0] = (V)_mm_unpacklo_pd(d0, d1);
  out[1] = (V)_mm_unpackhi_pd(d0, d1);
}
}  // namespace

#include "engine/dsp/SpectrumKernel.inl"

namespace engine::dsp::detail {
void HannSpectrumSse2(const HannSpectrum::Tables& t, const float* samples, int count, float* out, size_t binStride) {
  RunKernel(t, samples, count, out, binStride);
}
}  // namespace engine::dsp::detail
#endif
