/*
 * Computes cosine and sine with each value held as an unevaluated sum of two doubles, and rounds
 * to one double at the very end. Reduce folds the argument into a quarter turn around zero and
 * reports the quadrant, which picks the sine or cosine series and its sign. The small arithmetic
 * helpers capture the rounding error of each step in the low part.
 */
#include "engine/dsp/ExactTrig.h"

#include <cmath>

namespace engine::dsp {
namespace {

// Error-free transformations (Knuth's two-sum, Dekker's product). They rely on
// the absence of contraction: a fused multiply-add would break the splits.
DoubleDouble TwoSum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  double err = (a - (s - bb)) + (b - bb);
  return {s, err};
}

// Cheaper than TwoSum, but the error is exact only if |a| >= |b| or a is 0; callers pass the
// dominant part first.
DoubleDouble FastTwoSum(double a, double b) {
  double s = a + b;
  return {s, b - (s - a)};
}

void Split(double a, double& hi, double& lo) {
  // Cuts a into two halves short enough that products of halves are exact, which TwoProd needs to
  // recover its error.
  double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

DoubleDouble TwoProd(double a, double b) {
  double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, err};
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  DoubleDouble t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

DoubleDouble Neg(DoubleDouble a) { return {-a.hi, -a.lo}; }

DoubleDouble Mul(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = TwoProd(a.hi, b.hi);
  // The product of the two low parts is left out: it lies below the precision of the result.
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

// Long division: each further quotient digit is taken from what remains after subtracting the
// previous one times b.
DoubleDouble Div(DoubleDouble a, double b) {
  double q1 = a.hi / b;
  DoubleDouble r = Add(a, Neg(TwoProd(q1, b)));
  double q2 = r.hi / b;
  r = Add(r, Neg(TwoProd(q2, b)));
  double q3 = r.hi / b;
  DoubleDouble q = FastTwoSum(q1, q2);
  return Add(q, {q3, 0.0});
}

// π/2 as three doubles (about 160 bits).
constexpr double kPio2Hi = 0x1.921fb54442d18p+0;
constexpr double kPio2Mid = 0x1.1a62633145c07p-54;
constexpr double kPio2Lo = -0x1.f1976b7ed8fbcp-110;

// x = k·π/2 + r with |r| <= π/4 (plus rounding), r in double-double.
DoubleDouble Reduce(double x, int& quadrant) {
  // For x = 3, x / (π/2) is about 1.91, so k = 2, r is about -0.14159 and the quadrant is 2; the
  // cosine is then -cos(r), about -0.98999.
  double k = std::nearbyint(x / kPio2Hi);
  DoubleDouble r = TwoSum(x, 0.0);
  r = Add(r, Neg(TwoProd(k, kPio2Hi)));
  r = Add(r, Neg(TwoProd(k, kPio2Mid)));
  r = Add(r, {-(k * kPio2Lo), 0.0});
  long long kk = static_cast<long long>(k);
  // The remainder of a negative k is negative in C++; adding 4 maps k = -1 to quadrant 3.
  quadrant = static_cast<int>(((kk % 4) + 4) % 4);
  return r;
}

// Taylor series; |r| <= 0.79 needs terms up to r^31 for 1e-34.
DoubleDouble SinKernel(DoubleDouble r) {
  DoubleDouble r2 = Mul(r, r);
  DoubleDouble term = r;
  DoubleDouble sum = r;
  for (int n = 1; n <= 16; ++n) {
    // Each term is built from the last: dividing by 2 * 3 and then 4 * 5 gives 3! and 5!. The term
    // itself stays unsigned and the sign alternates in the sum.
    term = Div(Mul(term, r2), static_cast<double>((2 * n) * (2 * n + 1)));
    sum = Add(sum, (n % 2) ? Neg(term) : term);
  }
  return sum;
}

DoubleDouble CosKernel(DoubleDouble r) {
  DoubleDouble r2 = Mul(r, r);
  DoubleDouble term = {1.0, 0.0};
  DoubleDouble sum = {1.0, 0.0};
  for (int n = 1; n <= 16; ++n) {
    // Here the divisors are 1 * 2, then 3 * 4, giving 2! and 4!.
    term = Div(Mul(term, r2), static_cast<double>((2 * n - 1) * (2 * n)));
    sum = Add(sum, (n % 2) ? Neg(term) : term);
  }
  return sum;
}

double Round(DoubleDouble v) { return v.hi + v.lo; }

}  // namespace

DoubleDouble CosDoubleDouble(double x) {
  int q = 0;
  DoubleDouble r = Reduce(x, q);
  // Follows cos(r + π/2) = -sin(r), applied once per quadrant.
  switch (q) {
    case 0:
      return CosKernel(r);
    case 1:
      return Neg(SinKernel(r));
    case 2:
      return Neg(CosKernel(r));
    default:
      return SinKernel(r);
  }
}

DoubleDouble SinDoubleDouble(double x) {
  int q = 0;
  DoubleDouble r = Reduce(x, q);
  switch (q) {
    case 0:
      return SinKernel(r);
    case 1:
      return CosKernel(r);
    case 2:
      return Neg(SinKernel(r));
    default:
      return Neg(CosKernel(r));
  }
}

double CorrectlyRoundedCos(double x) { return Round(CosDoubleDouble(x)); }
double CorrectlyRoundedSin(double x) { return Round(SinDoubleDouble(x)); }

}  // namespace engine::dsp
