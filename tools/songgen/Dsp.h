// Dsp: the small building blocks of the voices — band-limited oscillators,
// a state-variable filter, one-pole filters, envelopes and a sine table.
//
// Everything is plain double arithmetic in a fixed order, so the output
// depends only on the inputs (the build disables FMA contraction).
#pragma once
#include <array>
#include <cmath>

namespace songgen {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

inline double MidiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// sin(2 pi x) for any x, from a table with linear interpolation (error < 1e-6).
inline double Sin01(double x) {
  static constexpr int kSize = 4096;
  static const std::array<double, kSize + 1> table = [] {
    std::array<double, kSize + 1> t{};
    for (int i = 0; i <= kSize; ++i) t[i] = std::sin(kTwoPi * i / kSize);
    return t;
  }();
  x -= std::floor(x);
  const double pos = x * kSize;
  const int i = static_cast<int>(pos);
  const double frac = pos - i;
  return table[i] + (table[i + 1] - table[i]) * frac;
}

inline double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

struct Saw {
  double phase = 0.0;
  double Next(double inc) {
    const double v = 2.0 * phase - 1.0 - PolyBlep(phase, inc);
    phase += inc;
    if (phase >= 1.0) phase -= 1.0;
    return v;
  }
};

struct Pulse {
  double phase = 0.0;
  double Next(double inc, double width) {
    double v = phase < width ? 1.0 : -1.0;
    v += PolyBlep(phase, inc);
    double shifted = phase + 1.0 - width;
    if (shifted >= 1.0) shifted -= 1.0;
    v -= PolyBlep(shifted, inc);
    phase += inc;
    if (phase >= 1.0) phase -= 1.0;
    return v;
  }
};

struct Sine {
  double phase = 0.0;
  double Next(double inc) {
    const double v = Sin01(phase);
    phase += inc;
    if (phase >= 1.0) phase -= 1.0;
    return v;
  }
};

// Topology-preserving state-variable filter (trapezoidal integration):
// stable under fast cutoff changes, which the plucky envelopes rely on.
struct Svf {
  double ic1 = 0.0, ic2 = 0.0;
  double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;
  void Set(double cutoff, double q, double sampleRate) {
    cutoff = std::fmin(std::fmax(cutoff, 10.0), sampleRate * 0.45);
    const double g = std::tan(kPi * cutoff / sampleRate);
    k = 1.0 / q;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  struct Out {
    double low, band, high;
  };
  Out Process(double v0) {
    const double v3 = v0 - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    return {v2, v1, v0 - k * v1 - v2};
  }
  double Low(double v) { return Process(v).low; }
  double Band(double v) { return Process(v).band; }
  double High(double v) { return Process(v).high; }
};

struct OnePoleLow {
  double z = 0.0, a = 0.0;
  void Set(double cutoff, double sampleRate) { a = std::exp(-kTwoPi * cutoff / sampleRate); }
  double Process(double x) {
    z = x * (1.0 - a) + z * a;
    return z;
  }
};

struct OnePoleHigh {
  OnePoleLow low;
  void Set(double cutoff, double sampleRate) { low.Set(cutoff, sampleRate); }
  double Process(double x) { return x - low.Process(x); }
};

// Linear attack, full level while the gate is open, then a release that
// decays exponentially to silence from wherever the attack had got to.
inline double GateEnvelope(double t, double gate, double attack, double release) {
  if (t < gate) return t < attack ? t / attack : 1.0;
  const double held = gate < attack ? gate / attack : 1.0;
  const double r = (t - gate) / release;
  return r >= 1.0 ? 0.0 : held * std::exp(-5.0 * r) * (1.0 - r);
}

// tanh-like saturation (its Pade approximant, exact at 0 and reaching +-1 at
// +-3): cheap enough to run on every voice sample.
inline double SoftClip(double x) {
  if (x >= 3.0) return 1.0;
  if (x <= -3.0) return -1.0;
  const double x2 = x * x;
  return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

// exp(-t / tau) sampled frame by frame: one multiplication per frame.
struct Decay {
  double value = 1.0;
  double factor;
  Decay(double tau, double sampleRate) : factor(std::exp(-1.0 / (tau * sampleRate))) {}
  double Next() {
    const double v = value;
    value *= factor;
    return v;
  }
};

}  // namespace songgen
