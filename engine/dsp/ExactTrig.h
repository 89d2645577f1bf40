// ExactTrig: correctly rounded cosine and sine of a double.
//
// The analysis needs the same window coefficients and twiddle factors on every
// machine; libm's results may differ by an ulp between its CPU-specific
// variants. These evaluate in double-double precision (about 100 bits) and
// round once, which gives the correctly rounded result except within ~1e-30 of
// a rounding tie (the tests check that none of the arguments we use is that
// close).
#pragma once

namespace engine::dsp {

// Valid for |x| up to about 1e6; the analysis uses |x| < 2π.
double CorrectlyRoundedCos(double x);
double CorrectlyRoundedSin(double x);

// The double-double value before rounding (hi + lo), for the tie-margin tests.
struct DoubleDouble {
  double hi;
  double lo;
};
DoubleDouble CosDoubleDouble(double x);
DoubleDouble SinDoubleDouble(double x);

}  // namespace engine::dsp
