// Each effect is a few lines of synthesis: sweeps for movement (jump, roller
// coaster, whoosh), short blips for buttons, a bell arpeggio for the result.
#include "Effects.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Dsp.h"
#include "Rng.h"
#include "Score.h"

namespace songgen {
namespace {

constexpr double kSr = kSampleRate;

// Double-precision stereo buffer that the effects below add into. The length is seconds * kSr,
// truncated; r takes its size from l, so l must stay declared first.
struct Canvas {
  std::vector<double> l, r;
  explicit Canvas(double seconds) : l(static_cast<size_t>(seconds * kSr)), r(l.size()) {}
  size_t size() const { return l.size(); }
  // Frames past the end are dropped, so a sound may overrun the canvas. Panning is equal-power,
  // scaled by sqrt(2) to leave the centre unchanged: pan 0 gives both sides 0.707 * 1.414 = 1,
  // while pan 1 gives left 0 and right 1.414.
  void Add(size_t i, double v, double pan = 0.0) {
    if (i >= l.size()) return;
    const double a = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    l[i] += v * std::cos(a) * std::sqrt(2.0);
    r[i] += v * std::sin(a) * std::sqrt(2.0);
  }
};

double Exp(double t, double tau) { return std::exp(-t / tau); }
double Attack(double t, double a) { return t < a ? t / a : 1.0; }

// A sine blip with a pitch glide from f0 to f1 over `glide` seconds.
void Blip(Canvas& c, double at, double dur, double f0, double f1, double glide, double decay, double level,
          double pan = 0.0) {
  Sine s, h;
  const auto start = static_cast<size_t>(at * kSr);
  const auto n = static_cast<size_t>(dur * kSr);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / kSr;
    // After the glide time x stays at 1 and the pitch holds at f1. The glide is even in octaves:
    // from 280 to 900 Hz it passes 502 Hz halfway.
    const double x = std::min(1.0, t / glide);
    const double f = f0 * std::pow(f1 / f0, x);
    const double v = s.Next(f / kSr) + 0.25 * h.Next(2.0 * f / kSr);
    // The decay alone may not reach silence by dur, so the last 4 ms ramp linearly towards zero to
    // avoid a click.
    const double fade = std::min(1.0, (dur - t) / 0.004);
    c.Add(start + i, v * Attack(t, 0.002) * Exp(t, decay) * fade * level, pan);
  }
}

// Band-passed noise whose centre sweeps from f0 to f1 (exponentially).
void Swish(Canvas& c, Rng& rng, double at, double dur, double f0, double f1, double level, double pan0, double pan1) {
  Svf bp;
  const auto start = static_cast<size_t>(at * kSr);
  const auto n = static_cast<size_t>(dur * kSr);
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / n;
    // Coefficients are refreshed every 32 frames because pow and tan are costly. Frame 0 has to be
    // one of them: an unset filter has zero coefficients and its band output stays at 0.
    if (i % 32 == 0) bp.Set(f0 * std::pow(f1 / f0, x), 1.8, kSr);
    const double env = std::sin(kPi * x);  // swell and fade
    c.Add(start + i, bp.Band(rng.Noise()) * env * env * level, pan0 + (pan1 - pan0) * x);
  }
}

// FM tone with the modulator at three times the carrier. Its index falls from 2.3 towards 0.3, so
// the note starts bright and mellows; dividing by kTwoPi turns radians into the cycles that Sin01
// expects.
void Bell(Canvas& c, double at, double dur, double midi, double level, double pan = 0.0) {
  const double f = MidiToHz(midi);
  Sine m, h;
  double phase = 0.0;
  const auto start = static_cast<size_t>(at * kSr);
  const auto n = static_cast<size_t>(dur * kSr);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / kSr;
    const double index = 2.0 * Exp(t, 0.2) + 0.3;
    const double v = Sin01(phase + m.Next(3.0 * f / kSr) * index / kTwoPi) + 0.2 * h.Next(2.0 * f / kSr);
    phase += f / kSr;
    const double fade = std::min(1.0, (dur - t) / 0.02);
    c.Add(start + i, v * Attack(t, 0.002) * Exp(t, 0.6) * fade * level, pan);
  }
}

Canvas Jump() {
  Canvas c(0.32);
  Blip(c, 0.0, 0.32, 280.0, 900.0, 0.22, 0.12, 0.8);
  return c;
}

Canvas RollerCoaster() {
  Canvas c(0.8);
  Pulse p;
  Svf lp;
  lp.Set(2500.0, 0.8, kSr);
  for (size_t i = 0; i < c.size(); ++i) {
    const double t = i / kSr;
    // Up the lift hill, over the top and down again, with a wobble.
    const double shape = t < 0.35 ? t / 0.35 : std::max(0.0, 1.0 - (t - 0.35) / 0.4);
    // shape goes from 0 to 1 and back, so the pitch climbs two octaves from 250 to 1000 Hz at 0.35
    // s and is down again at 0.75 s.
    const double f = 250.0 * std::pow(4.0, shape) * (1.0 + 0.03 * Sin01(9.0 * t));
    const double env = Attack(t, 0.01) * std::min(1.0, (0.8 - t) / 0.1);
    c.Add(i, lp.Low(p.Next(f / kSr, 0.4)) * env * 0.5, 0.6 * std::sin(kPi * t / 0.8) - 0.3);
  }
  return c;
}

Canvas Cross() {
  Canvas c(0.36);
  // The fixed seed repeats the same noise on every render. Both swishes draw from one generator,
  // so the second continues the sequence instead of copying the first.
  Rng rng(HashName("Cross"));
  Swish(c, rng, 0.0, 0.16, 800.0, 4500.0, 1.0, -0.6, -0.2);
  Swish(c, rng, 0.17, 0.18, 900.0, 5000.0, 1.0, 0.2, 0.6);
  return c;
}

Canvas Roll() {
  Canvas c(0.55);
  Rng rng(HashName("Roll"));
  // Eight taps that speed up and rise, like a tumble.
  double at = 0.0;
  for (int k = 0; k < 8; ++k) {
    Blip(c, at, 0.06, 500.0 + 60.0 * k, 420.0 + 60.0 * k, 0.05, 0.02, 0.6, (k % 2 ? 0.3 : -0.3));
    Svf bp;
    bp.Set(3000.0, 2.0, kSr);
    const auto start = static_cast<size_t>(at * kSr);
    for (size_t i = 0; i < static_cast<size_t>(0.03 * kSr); ++i)
      c.Add(start + i, bp.Band(rng.Noise()) * Exp(i / kSr, 0.006) * 0.8);
    // Gaps shrink by 6 ms a tap, starting at 80 ms. The last tap starts at 0.434 s and ends at
    // 0.494 s, inside the 0.55 s canvas.
    at += 0.08 - 0.006 * k;
  }
  return c;
}

Canvas Obstacle() {
  Canvas c(0.45);
  Sine s;
  Saw saw;
  Svf lp;
  lp.Set(900.0, 1.5, kSr);
  for (size_t i = 0; i < c.size(); ++i) {
    const double t = i / kSr;
    const double thud = s.Next(90.0 * (1.0 + 0.8 * Exp(t, 0.02)) / kSr) * Exp(t, 0.12);
    const double buzz = lp.Low(saw.Next((110.0 - 50.0 * t / 0.45) / kSr)) * Exp(t, 0.2) * 0.6;
    const double fade = std::min(1.0, (0.45 - t) / 0.03);
    // tanh blends thud and buzz into one saturated hit and bounds the sum; the fade comes after it
    // so that the end still reaches silence smoothly.
    c.Add(i, std::tanh(1.5 * (thud + buzz)) * fade);
  }
  return c;
}

Canvas BackButton() {
  Canvas c(0.17);
  Blip(c, 0.0, 0.07, 880.0, 880.0, 1.0, 0.04, 0.7);
  Blip(c, 0.075, 0.09, 660.0, 640.0, 0.09, 0.05, 0.7);
  return c;
}

Canvas CommonButton() {
  Canvas c(0.1);
  Blip(c, 0.0, 0.1, 1100.0, 1000.0, 0.02, 0.03, 0.8);
  return c;
}

Canvas Result() {
  Canvas c(1.8);
  static constexpr double kNotes[] = {72, 76, 79, 84};
  // Each bell gets what is left of the canvas, so all four ring on together and end at 1.8 s,
  // spread from pan -0.3 to 0.3.
  for (int k = 0; k < 4; ++k) Bell(c, 0.12 * k, 1.8 - 0.12 * k, kNotes[k], 0.35, -0.3 + 0.2 * k);
  Bell(c, 0.48, 1.3, 67, 0.25, 0.0);
  return c;
}

Canvas Whoosh() {
  Canvas c(0.6);
  Rng rng(HashName("Whoosh"));
  Swish(c, rng, 0.0, 0.6, 300.0, 5000.0, 1.4, -0.8, 0.8);
  return c;
}

Canvas Menu() {
  Canvas c(0.26);
  Rng rng(HashName("Menu"));
  Swish(c, rng, 0.0, 0.2, 1500.0, 3500.0, 0.7, 0.3, -0.3);
  Blip(c, 0.02, 0.2, 1500.0, 1400.0, 0.1, 0.05, 0.4);
  return c;
}

Canvas Click() {
  Canvas c(0.04);
  Rng rng(HashName("Click"));
  Blip(c, 0.0, 0.04, 2000.0, 1800.0, 0.02, 0.005, 0.8);
  for (size_t i = 0; i < static_cast<size_t>(0.004 * kSr); ++i) c.Add(i, rng.Noise() * 0.4 * (1.0 - i / (0.004 * kSr)));
  return c;
}

}  // namespace

const std::vector<std::string_view>& SongEffNames() {
  static const std::vector<std::string_view> names = {"Jump",     "RollerCoaster", "Cross",        "Roll",
                                                      "Obstacle", "BackButton",    "CommonButton", "Result",
                                                      "Whoosh",   "Menu",          "Click"};
  return names;
}

// Looks the name up by exact match and synthesises the effect afresh on each call. The names must
// agree with SongEffNames, or a listed effect would come back empty.
std::vector<float> RenderEffect(std::string_view name) {
  static const std::vector<std::pair<std::string_view, std::function<Canvas()>>> makers = {
      {"Jump", Jump},
      {"RollerCoaster", RollerCoaster},
      {"Cross", Cross},
      {"Roll", Roll},
      {"Obstacle", Obstacle},
      {"BackButton", BackButton},
      {"CommonButton", CommonButton},
      {"Result", Result},
      {"Whoosh", Whoosh},
      {"Menu", Menu},
      {"Click", Click}};
  for (const auto& [n, make] : makers) {
    if (n != name) continue;
    const Canvas c = make();
    // The tiny starting value keeps the division below finite even for a silent canvas.
    double peak = 1e-9;
    for (size_t i = 0; i < c.size(); ++i) peak = std::max({peak, std::fabs(c.l[i]), std::fabs(c.r[i])});
    // One gain from the louder channel serves both sides, which keeps the stereo balance: a peak
    // of 1.416 gives a gain of 0.5.
    const double gain = 0.708 / peak;  // -3 dBFS
    std::vector<float> out(c.size() * 2);
    for (size_t i = 0; i < c.size(); ++i) {
      out[2 * i] = static_cast<float>(c.l[i] * gain);
      out[2 * i + 1] = static_cast<float>(c.r[i] * gain);
    }
    return out;
  }
  return {};
}

}  // namespace songgen
