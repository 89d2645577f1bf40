// SpectrumKernel.inl: the lane kernel of HannSpectrum, included by one source
// file per instruction set. Each lane holds one window and performs exactly
// the scalar reference operations (Fft.cpp, Window.cpp) on every element, so
// every kernel gives the same bits. Requires, before inclusion:
//   kLanes        the number of lanes,
//   V, VF         GCC vectors of kLanes doubles / floats,
//   VSqrt(V)      the IEEE square root of each lane,
//   LoadLanes(src, offset, out)
//                 out[j] = (double) src[lane][offset + j] for j < kLanes:
//                 kLanes consecutive samples of each lane's window, widened.
// Everything here has internal linkage: it is compiled with the including
// file's target options and must not be shared with other files.
//
// Speed without changing a value: a butterfly's inputs are the same whatever
// order independent butterflies run in, so two stages are fused into one
// pass over the data (a radix-4 step made of the same four radix-2
// butterflies), the first pass reads the samples directly, and after the
// first two stages each quarter (16 KiB with four lanes) is finished while it
// sits in the L1 cache.

namespace {

constexpr int kN = 1024;
constexpr int kBinsK = kN / 2 + 1;
typedef long long VI __attribute__((vector_size(sizeof(V))));
constexpr long long kAbsMask = 0x7fffffffffffffffLL;

using Tables = engine::dsp::HannSpectrum::Tables;

inline const double* TwRe(const Tables& t, int h) { return t.twiddleRe + (kN - 2 * h); }
inline const double* TwIm(const Tables& t, int h) { return t.twiddleIm + (kN - 2 * h); }

// (a, b) -> (a + b, (a - b)·(tr + i·ti)), as in the reference.
inline void Butterfly(V& ar, V& ai, V& br, V& bi, double tr, double ti) {
  const V sr = ar + br, si = ai + bi;
  const V dr = ar - br, di = ai - bi;
  ar = sr;
  ai = si;
  br = dr * tr - di * ti;
  bi = dr * ti + di * tr;
}

// Stages with half-spans h and h/2 over the block [start, start + 2h).
inline void FusedPass(V* re, V* im, int start, int h, const Tables& t) {
  const int q = h / 2;
  const double *t1r = TwRe(t, h), *t1i = TwIm(t, h);
  const double *t2r = TwRe(t, q), *t2i = TwIm(t, q);
  V* r = re + start;
  V* i = im + start;
  for (int k = 0; k < q; ++k) {
    V ar = r[k], ai = i[k], br = r[k + q], bi = i[k + q];
    V cr = r[k + h], ci = i[k + h], dr = r[k + h + q], di = i[k + h + q];
    Butterfly(ar, ai, cr, ci, t1r[k], t1i[k]);
    Butterfly(br, bi, dr, di, t1r[k + q], t1i[k + q]);
    Butterfly(ar, ai, br, bi, t2r[k], t2i[k]);
    Butterfly(cr, ci, dr, di, t2r[k], t2i[k]);
    r[k] = ar, i[k] = ai, r[k + q] = br, i[k + q] = bi;
    r[k + h] = cr, i[k + h] = ci, r[k + h + q] = dr, i[k + h + q] = di;
  }
}

// Stages 0 and 1 straight from the samples: x = sample · w, imaginary 0.
inline void FirstPass(const float* const* src, V* re, V* im, const Tables& t) {
  constexpr int Q = kN / 4;
  const double *t1r = TwRe(t, kN / 2), *t1i = TwIm(t, kN / 2);
  const double *t2r = TwRe(t, Q), *t2i = TwIm(t, Q);
  const V zero{};
  for (int k0 = 0; k0 < Q; k0 += kLanes) {
    V xa[kLanes], xb[kLanes], xc[kLanes], xd[kLanes];
    LoadLanes(src, k0, xa);
    LoadLanes(src, k0 + Q, xb);
    LoadLanes(src, k0 + 2 * Q, xc);
    LoadLanes(src, k0 + 3 * Q, xd);
    for (int j = 0; j < kLanes; ++j) {
      const int k = k0 + j;
      V ar = xa[j] * t.hann[k], ai = zero;
      V br = xb[j] * t.hann[k + Q], bi = zero;
      V cr = xc[j] * t.hann[k + 2 * Q], ci = zero;
      V dr = xd[j] * t.hann[k + 3 * Q], di = zero;
      Butterfly(ar, ai, cr, ci, t1r[k], t1i[k]);
      Butterfly(br, bi, dr, di, t1r[k + Q], t1i[k + Q]);
      Butterfly(ar, ai, br, bi, t2r[k], t2i[k]);
      Butterfly(cr, ci, dr, di, t2r[k], t2i[k]);
      re[k] = ar, im[k] = ai, re[k + Q] = br, im[k + Q] = bi;
      re[k + 2 * Q] = cr, im[k + 2 * Q] = ci, re[k + 3 * Q] = dr, im[k + 3 * Q] = di;
    }
  }
}

// Stages 8 and 9 (half-spans 2 and 1) over one block of four. Bins 0 .. 511
// read only even rows and bin 512 reads row 1, so the odd outputs of the last
// stage are computed in the first block only.
inline void LastPass(V* re, V* im, int start, const Tables& t) {
  const double *t1r = TwRe(t, 2), *t1i = TwIm(t, 2);
  const double t2r = TwRe(t, 1)[0], t2i = TwIm(t, 1)[0];
  V ar = re[start], ai = im[start], br = re[start + 1], bi = im[start + 1];
  V cr = re[start + 2], ci = im[start + 2], dr = re[start + 3], di = im[start + 3];
  Butterfly(ar, ai, cr, ci, t1r[0], t1i[0]);
  Butterfly(br, bi, dr, di, t1r[1], t1i[1]);
  if (start == 0) {
    Butterfly(ar, ai, br, bi, t2r, t2i);
    re[1] = br, im[1] = bi;
  } else {
    ar = ar + br;
    ai = ai + bi;
  }
  cr = cr + dr;
  ci = ci + di;
  re[start] = ar, im[start] = ai, re[start + 2] = cr, im[start + 2] = ci;
}

inline void StoreLanes(float* row, const VF& f, int used) {
  if (used == kLanes) {
    __builtin_memcpy(row, &f, sizeof f);
  } else {
    for (int l = 0; l < used; ++l) row[l] = f[l];
  }
}

// One group of kLanes windows; lanes past `used` repeat the last window and
// are not stored.
inline void TransformGroup(const Tables& t, const float* samples, int used, float* out, size_t binStride, V* re,
                           V* im) {
  const float* src[kLanes];
  for (int l = 0; l < kLanes; ++l) src[l] = samples + static_cast<size_t>(l < used ? l : used - 1) * kN;

  FirstPass(src, re, im, t);
  for (int quarter = 0; quarter < kN; quarter += kN / 4) {
    FusedPass(re, im, quarter, 128, t);  // stages 2, 3
    for (int b = quarter; b < quarter + kN / 4; b += 64) FusedPass(re, im, b, 32, t);  // 4, 5
    for (int b = quarter; b < quarter + kN / 4; b += 16) FusedPass(re, im, b, 8, t);   // 6, 7
    for (int b = quarter; b < quarter + kN / 4; b += 4) LastPass(re, im, b, t);        // 8, 9
  }

  const double scale = t.fftScale;
  const double sqrt2 = 0x1.6a09e667f3bcdp+0;
  const double S = t.signalScale;
  const V zero{};
  for (int m = 0; m < kBinsK; ++m) {
    const int j = t.bitReverse[m];
    V xr = re[j] * scale;
    V xi = im[j] * scale;
    if (m == 0 || m == kBinsK - 1) {
      xr = xr / sqrt2;
      xi = zero;  // the bin's imaginary part is dropped
    }
    const V ax = (V)((VI)xr & kAbsMask);
    const V ay = (V)((VI)xi & kAbsMask);
    const V a = ax > ay ? ax : ay;
    const V b = ax > ay ? ay : ax;
    const V r = b / a;
    V mag = a * VSqrt(1.0 + r * r);
    mag = a == zero ? zero : mag;
    const VF f = __builtin_convertvector(mag * S, VF);
    StoreLanes(out + static_cast<size_t>(m) * binStride, f, used);
  }
}

inline void RunKernel(const Tables& t, const float* samples, int count, float* out, size_t binStride) {
  alignas(64) V re[kN];
  alignas(64) V im[kN];
  for (int w = 0; w < count; w += kLanes) {
    const int used = count - w < kLanes ? count - w : kLanes;
    TransformGroup(t, samples + static_cast<size_t>(w) * kN, used, out + w, binStride, re, im);
  }
}

}  // namespace
