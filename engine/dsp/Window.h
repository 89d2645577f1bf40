// Window: Hann window coefficients and the window's signal scale factor.
#pragma once
#include <span>
#include <vector>

namespace engine::dsp {

// Periodic Hann window of n points: w[i] = 0.5 + (-0.5)·cos((i·2π)/n), in
// double precision with a correctly rounded cosine (w[0] = 0, w[n/2] = 1,
// w[n-1] = w[1] up to rounding). n must be positive.
std::vector<double> HannCoefficients(int n);

// 1 / ((Σ w[i]) / n), the sum accumulated in index order; 2 for a Hann window
// up to rounding. Makes the windowed spectrum read at the signal's amplitude.
double SignalScaleFactor(std::span<const double> window);

// Element-wise products, as new arrays (sizes must match).
std::vector<double> Multiply(std::span<const double> a, std::span<const double> b);
std::vector<double> Multiply(std::span<const double> a, double scalar);

}  // namespace engine::dsp
