/*
 * Builds the Hann coefficients, derives from them the factor that makes up for their average
 * attenuation, and multiplies arrays element by element or by one number.
 */
#include "engine/dsp/Window.h"

#include <numbers>
#include <stdexcept>

#include "engine/dsp/ExactTrig.h"

namespace engine::dsp {

std::vector<double> HannCoefficients(int n) {
  if (n <= 0) throw std::invalid_argument("Hann window needs a positive length");
  std::vector<double> w(static_cast<size_t>(n));
  const double twoPi = 2.0 * std::numbers::pi;
  for (int i = 0; i < n; ++i) {
    // For n = 4 the angles 0, π/2, π and 3π/2 give about 0, 0.5, 1 and 0.5; dividing by n, not n -
    // 1, makes the window periodic.
    double z = (static_cast<double>(i) * twoPi) / static_cast<double>(n);
    w[static_cast<size_t>(i)] = 0.5 + (-0.5) * CorrectlyRoundedCos(z);
  }
  return w;
}

double SignalScaleFactor(std::span<const double> window) {
  double sum = 0.0;
  for (double v : window) sum += v;
  // Needs a non-empty window with a non-zero sum; for n = 4 the sum 2 has mean 0.5, giving 2.
  return 1.0 / (sum / static_cast<double>(window.size()));
}

std::vector<double> Multiply(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) throw std::invalid_argument("element-wise product of arrays of different lengths");
  std::vector<double> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
  return out;
}

std::vector<double> Multiply(std::span<const double> a, double scalar) {
  std::vector<double> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] * scalar;
  return out;
}

}  // namespace engine::dsp
