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
// sits in the L1 cache. Real and imaginary parts of an element sit side by
// side (one cache line for four lanes), which halves the streams a pass walks.

namespace {

constexpr int kN = 1024;
constexpr int kBinsK = kN / 2 + 1;
typedef long long VI __attribute__((vector_size(sizeof(V))));
constexpr long long kAbsMask = 0x7fffffffffffffffLL;

using Tables = engine::dsp::HannSpectrum::Tables;

inline const double* TwRe(const Tables& t, int h) { return t.twiddleRe + (kN - 2 * h); }
inline const double* TwIm(const Tables& t, int h) { return t.twiddleIm + (kN - 2 * h); }

// One element of every lane's transform.
struct Cx {
  V re;
  V im;
};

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
inline void FusedPass(Cx* x, int start, int h, const Tables& t) {
  const int q = h / 2;
  const double *t1r = TwRe(t, h), *t1i = TwIm(t, h);
  const double *t2r = TwRe(t, q), *t2i = TwIm(t, q);
  Cx* a = x + start;
  Cx* b = a + q;
  Cx* c = a + h;
  Cx* d = c + q;
  for (int k = 0; k < q; ++k) {
    V ar = a[k].re, ai = a[k].im, br = b[k].re, bi = b[k].im;
    V cr = c[k].re, ci = c[k].im, dr = d[k].re, di = d[k].im;
    Butterfly(ar, ai, cr, ci, t1r[k], t1i[k]);
    Butterfly(br, bi, dr, di, t1r[k + q], t1i[k + q]);
    Butterfly(ar, ai, br, bi, t2r[k], t2i[k]);
    Butterfly(cr, ci, dr, di, t2r[k], t2i[k]);
    a[k] = {ar, ai}, b[k] = {br, bi}, c[k] = {cr, ci}, d[k] = {dr, di};
  }
}

// Stages 0 and 1 straight from the samples: x = sample · w, imaginary 0.
inline void FirstPass(const float* const* src, Cx* x, const Tables& t) {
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
      x[k] = {ar, ai}, x[k + Q] = {br, bi}, x[k + 2 * Q] = {cr, ci}, x[k + 3 * Q] = {dr, di};
    }
  }
}

// Stages 8 and 9 (half-spans 2 and 1) over one block of four. Bins 0 .. 511
// read only even rows and bin 512 reads row 1, so the odd outputs of the last
// stage are computed in the first block only.
inline void LastPass(Cx* x, int start, const Tables& t) {
  const double *t1r = TwRe(t, 2), *t1i = TwIm(t, 2);
  const double t2r = TwRe(t, 1)[0], t2i = TwIm(t, 1)[0];
  V ar = x[start].re, ai = x[start].im, br = x[start + 1].re, bi = x[start + 1].im;
  V cr = x[start + 2].re, ci = x[start + 2].im, dr = x[start + 3].re, di = x[start + 3].im;
  Butterfly(ar, ai, cr, ci, t1r[0], t1i[0]);
  Butterfly(br, bi, dr, di, t1r[1], t1i[1]);
  if (start == 0) {
    Butterfly(ar, ai, br, bi, t2r, t2i);
    x[1] = {br, bi};
  } else {
    ar = ar + br;
    ai = ai + bi;
  }
  cr = cr + dr;
  ci = ci + di;
  x[start] = {ar, ai}, x[start + 2] = {cr, ci};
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
inline void TransformGroup(const Tables& t, const float* samples, int used, float* out, size_t binStride, Cx* x) {
  const float* src[kLanes];
  for (int l = 0; l < kLanes; ++l) src[l] = samples + static_cast<size_t>(l < used ? l : used - 1) * kN;

  FirstPass(src, x, t);
  for (int quarter = 0; quarter < kN; quarter += kN / 4) {
    FusedPass(x, quarter, 128, t);                                                // stages 2, 3
    for (int b = quarter; b < quarter + kN / 4; b += 64) FusedPass(x, b, 32, t);  // 4, 5
    for (int b = quarter; b < quarter + kN / 4; b += 16) FusedPass(x, b, 8, t);   // 6, 7
    for (int b = quarter; b < quarter + kN / 4; b += 4) LastPass(x, b, t);        // 8, 9
  }

  const double scale = t.fftScale;
  const double sqrt2 = 0x1.6a09e667f3bcdp+0;
  const double S = t.signalScale;
  const V zero{};
  for (int m = 0; m < kBinsK; ++m) {
    const int j = t.bitReverse[m];
    V xr = x[j].re * scale;
    V xi = x[j].im * scale;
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
  alignas(64) Cx x[kN];
  for (int w = 0; w < count; w += kLanes) {
    const int used = count - w < kLanes ? count - w : kLanes;
    TransformGroup(t, samples + static_cast<size_t>(w) * kN, used, out + w, binStride, x);
  }
}

}  // namespace
