/*
 * Synthesises single notes and drum hits sample by sample, with oscillators, noise, filters and
 * envelopes. RenderVoice first asks VoiceFrames how long the sound lasts, release included, then
 * sizes the buffer, passes it to the function for that instrument family, and finally applies
 * velocity and a short end fade to the result. Oscillator, filter and envelope state is local to
 * each call, so voices share nothing but the caller's random generator, and the order in which
 * noisy voices are rendered affects their samples. Release times in the synthesis functions and
 * tail lengths in VoiceFrames have to be changed together.
 */
#include "Instruments.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Dsp.h"

namespace songgen {
namespace {

constexpr double kSr = kSampleRate;
constexpr int kControlRate = 32;  // filter cutoffs are updated every 32 frames

double Seconds(int64_t frames) { return static_cast<double>(frames) / kSr; }

// Frequency ratio for an interval: 0 gives 1, 12 gives 2, -12 gives 0.5.
double Tune(double semitones) { return std::pow(2.0, semitones / 12.0); }

// Binds a decay time in seconds to the sample rate. The result starts at 1 and moves on with each
// Next call, so it must be stepped exactly once per frame to keep its timing.
Decay D(double tau) { return Decay(tau, kSr); }

// Delayed vibrato in semitones: starts after `delay` seconds, fades in.
double Vibrato(double t, double delay, double depth, double rate) {
  // The fade starts at 0, so the pitch does not jump when the delay ends. With delay 0.2 and depth
  // 0.2, the swing is 0.1 semitones either way at t = 0.325 s.
  if (t < delay) return 0.0;
  const double fade = std::min(1.0, (t - delay) / 0.25);
  return depth * fade * Sin01(rate * t);
}

// Six detuned square waves: the metallic body of hats and cymbals.
struct Metal {
  std::array<double, 6> phase{};
  double Next() {
    // The values are in hertz in spite of the name: dividing by kSr gives cycles per frame. They
    // are not multiples of a common pitch within hearing, hence the clangorous sound.
    static constexpr std::array<double, 6> kHz = {349.0, 517.5, 628.3, 888.6, 918.0, 1360.0};
    double sum = 0.0;
    for (size_t k = 0; k < kHz.size(); ++k) {
      phase[k] += kHz[k] / kSr;
      if (phase[k] >= 1.0) phase[k] -= 1.0;
      sum += phase[k] < 0.5 ? 1.0 : -1.0;
    }
    return sum / 6.0;
  }
};

// For the kick, as for the other tuned drums, e.pitch is an offset in semitones and not a MIDI
// note; 0 leaves the drum at its base tuning.
void Kick(const NoteEvent& e, const MixSettings& mix, Rng& rng, float* out, int64_t n) {
  const double tune = Tune(e.pitch);
  const double f0 = mix.kickPitch * tune;
  const double f1 = 46.0 * tune;
  const double decay = mix.kickDecay;
  double phase = 0.0;
  OnePoleLow clickLp;
  clickLp.Set(3000.0, kSr);
  Decay sweep = D(0.035), amp = D(decay), clickEnv = D(0.004);
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    // The pitch falls from f0 towards f1 with a 35 ms time constant. Adding up phase, rather than
    // computing it from t, keeps the wave continuous while f changes; Sin01 takes the fraction, so
    // no wrap is needed.
    const double f = f1 + (f0 - f1) * sweep.Next();
    phase += f / kSr;
    const double attack = t < 0.002 ? t / 0.002 : 1.0;
    const double body = Sin01(phase) * attack * amp.Next();
    const double click = clickLp.Process(rng.Noise()) * clickEnv.Next() * 0.8;
    // Ramps the last 20 ms to zero. VoiceFrames caps a kick at 0.9 s, so a long decay is cut while
    // still audible: with kickDecay 0.3 the envelope is at about 0.05 there.
    const double tail = 1.0 - std::clamp((t - (Seconds(n) - 0.02)) / 0.02, 0.0, 1.0);
    out[i] = static_cast<float>(SoftClip(2.0 * (body + click)) * 0.8 * tail);
  }
}

void Snare(const NoteEvent& e, Rng& rng, float* out, int64_t n) {
  const double tune = Tune(e.pitch);
  Sine s1, s2;
  Svf hp, lp;
  // The lower edge of the noise follows the tuning, while the 9 kHz upper edge stays fixed.
  hp.Set(1200.0 * tune, 0.7, kSr);
  lp.Set(9000.0, 0.7, kSr);
  Decay drop = D(0.01), toneEnv = D(0.055), noiseEnv = D(0.13);
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    // The head starts 30 percent sharp, 240.5 Hz at pitch 0, and settles at 185 Hz within a few
    // hundredths of a second. The tone fades faster than the noise, so the rattle outlasts it.
    const double f1 = 185.0 * tune * (1.0 + 0.3 * drop.Next());
    const double tone = (s1.Next(f1 / kSr) * 0.6 + s2.Next(330.0 * tune / kSr) * 0.35) * toneEnv.Next();
    const double noise = lp.Low(hp.High(rng.Noise())) * noiseEnv.Next();
    const double attack = t < 0.001 ? t / 0.001 : 1.0;
    out[i] = static_cast<float>((tone * 0.55 + noise * 0.95) * attack);
  }
}

void Clap(Rng& rng, float* out, int64_t n) {
  Svf bp;
  bp.Set(1150.0, 1.2, kSr);
  // Start times in seconds of three quick bursts, heard as several hands not quite together; a
  // longer tail follows at 30 ms.
  static constexpr double kBursts[] = {0.0, 0.011, 0.022};
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    double env = 0.0;
    for (double b : kBursts)
      if (t >= b) env = std::max(env, std::exp(-(t - b) / 0.0035));
    if (t >= 0.03) env = std::max(env, 0.7 * std::exp(-(t - 0.03) / 0.11));
    out[i] = static_cast<float>(bp.Band(rng.Noise()) * env * 2.2);
  }
}

// Closed and open hats share this code and differ only in decay and cutoff. The second, gentler
// high-pass at 0.7 of the cutoff thins out the lows that the first lets through.
void Hat(Rng& rng, float* out, int64_t n, double decay, double cutoff) {
  Metal metal;
  Svf hp;
  hp.Set(cutoff, 0.8, kSr);
  OnePoleHigh hp2;
  hp2.Set(cutoff * 0.7, kSr);
  Decay amp = D(decay);
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    const double x = 0.5 * metal.Next() + 0.6 * rng.Noise();
    const double env = (t < 0.0008 ? t / 0.0008 : 1.0) * amp.Next();
    // An open hat is still at about 4 percent when its 0.7 s run out, so the last 10 ms are ramped
    // down.
    const double tail = 1.0 - std::clamp((t - (Seconds(n) - 0.01)) / 0.01, 0.0, 1.0);
    out[i] = static_cast<float>(hp2.Process(hp.High(x)) * env * tail);
  }
}

void Tom(const NoteEvent& e, Rng& rng, float* out, int64_t n) {
  const double f = 100.0 * Tune(e.pitch);
  Sine s;
  Decay sweep = D(0.04), amp = D(0.25), stickEnv = D(0.01);
  for (int64_t i = 0; i < n; ++i) {
    // At pitch 0 the tom drops from 160 Hz towards 100 Hz, with a 40 ms time constant.
    const double freq = f * (1.0 + 0.6 * sweep.Next());
    const double body = s.Next(freq / kSr) * amp.Next();
    const double stick = rng.Noise() * stickEnv.Next() * 0.2;
    out[i] = static_cast<float>(SoftClip(1.5 * (body + stick)) * 0.8);
  }
}

void Shaker(Rng& rng, float* out, int64_t n) {
  Svf bp;
  bp.Set(6500.0, 1.5, kSr);
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    // The slow 10 ms rise gives a swish instead of a hit. The decay counts from the end of the
    // rise, so both halves meet at 1.
    const double env = t < 0.01 ? t / 0.01 : std::exp(-(t - 0.01) / 0.035);
    out[i] = static_cast<float>(bp.Band(rng.Noise()) * env * 1.5);
  }
}

void Rim(Rng& rng, float* out, int64_t n) {
  Sine s;
  Svf bp;
  // The high q makes the noise ring near 2.4 kHz, giving a woody click on top of the short 1650 Hz
  // tone.
  bp.Set(2400.0, 3.0, kSr);
  Decay toneEnv = D(0.009), clickEnv = D(0.012);
  for (int64_t i = 0; i < n; ++i) {
    const double tone = s.Next(1650.0 / kSr) * toneEnv.Next() * 0.6;
    const double click = bp.Band(rng.Noise()) * clickEnv.Next() * 1.2;
    out[i] = static_cast<float>(tone + click);
  }
}

void Conga(const NoteEvent& e, Rng& rng, float* out, int64_t n) {
  const double f = 200.0 * Tune(e.pitch);
  Sine s;
  Svf bp;
  bp.Set(1500.0, 1.0, kSr);
  Decay sweep = D(0.008), amp = D(0.16), slapEnv = D(0.006);
  for (int64_t i = 0; i < n; ++i) {
    // The skin starts a quarter sharp, 250 Hz at pitch 0, and drops to 200 Hz in a few
    // milliseconds.
    const double body = s.Next(f * (1.0 + 0.25 * sweep.Next()) / kSr) * amp.Next();
    const double slap = bp.Band(rng.Noise()) * slapEnv.Next() * 0.5;
    out[i] = static_cast<float>(body + slap);
  }
}

void Crash(Rng& rng, float* out, int64_t n) {
  Metal metal;
  Svf hp, lp;
  hp.Set(4500.0, 0.7, kSr);
  lp.Set(12000.0, 0.7, kSr);
  Decay amp = D(0.7);
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    const double x = 0.35 * metal.Next() + 0.8 * rng.Noise();
    const double env = (t < 0.001 ? t / 0.001 : 1.0) * amp.Next();
    // After 2.5 s the 0.7 s decay still leaves almost 3 percent, which this 50 ms ramp takes to
    // silence.
    const double tail = 1.0 - std::clamp((t - (Seconds(n) - 0.05)) / 0.05, 0.0, 1.0);
    out[i] = static_cast<float>(lp.Low(hp.High(x)) * env * tail);
  }
}

// Noise swept up through a band-pass: the classic build-up before a drop.
void Riser(Rng& rng, float* out, int64_t n) {
  Svf bp;
  // The voice is as long as the event, so the sweep and the swell peak where the event ends,
  // whatever its length.
  const double len = Seconds(n);
  for (int64_t i = 0; i < n; ++i) {
    const double x = Seconds(i) / len;
    // The centre rises evenly in octaves, from 300 to 8000 Hz. Halfway it is at about 1549 Hz,
    // where the x * x swell has reached only a quarter of its level.
    if (i % kControlRate == 0) bp.Set(300.0 * std::pow(8000.0 / 300.0, x), 2.0, kSr);
    const double fadeOut = std::min(1.0, (len - Seconds(i)) / 0.005);
    out[i] = static_cast<float>(bp.Band(rng.Noise()) * x * x * fadeOut * 1.5);
  }
}

// ---- bass ----

void Bass(const NoteEvent& e, const MixSettings& mix, float* out, int64_t n) {
  // Unlike the drums, pitched voices read e.pitch as a MIDI note, and e.length is the gate in
  // frames.
  const double f = MidiToHz(e.pitch);
  const double gate = Seconds(e.length);
  const double vel = e.velocity;
  Saw s1, s2, s3;
  Pulse p;
  Sine sub, sub2;
  Svf lp;
  Decay slow = D(e.instrument == Instrument::BassPulse ? 0.1 : 0.25), slide = D(0.02);
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    // Both envelopes are stepped here, outside the switch, so that they advance once per frame
    // whichever bass is playing.
    const double slowEnv = slow.Next();
    const double slideEnv = slide.Next();
    double y = 0.0;
    double env = 1.0;
    switch (e.instrument) {
      case Instrument::BassSaw: {
        if (i % kControlRate == 0)
          lp.Set(mix.bassCutoff * (1.0 + 4.0 * std::exp(-t / 0.07)) * (0.8 + 0.4 * vel), 1.1, kSr);
        // The second saw is 0.6 percent sharp and beats slowly against the first; the sine adds
        // weight to the fundamental.
        const double x = 0.5 * s1.Next(f / kSr) + 0.5 * s2.Next(f * 1.006 / kSr) + 0.5 * sub.Next(f / kSr);
        y = SoftClip(1.3 * lp.Low(x));
        env = GateEnvelope(t, gate, 0.003, 0.06);
        break;
      }
      case Instrument::BassPulse: {
        // A constant cutoff needs setting only once, but it must happen before the first Low call,
        // as an unset filter does not respond to its input.
        if (i == 0) lp.Set(3000.0, 0.7, kSr);
        y = lp.Low(p.Next(f / kSr, 0.25)) * 0.7;
        env = GateEnvelope(t, gate, 0.002, 0.02) * (0.85 + 0.15 * slowEnv);
        break;
      }
      case Instrument::BassSub: {
        // The note starts 6 percent sharp, about a semitone, and slides into tune with a 20 ms
        // time constant.
        const double glide = 1.0 + 0.06 * slideEnv;
        const double x = sub.Next(f * glide / kSr) + 0.2 * sub2.Next(2.0 * f * glide / kSr);
        y = SoftClip(1.5 * x);
        env = GateEnvelope(t, gate, 0.004, 0.08);
        break;
      }
      case Instrument::BassReese: {
        // The cutoff swings 50 percent around bassCutoff once every 4 s. The cycle restarts with
        // each note because t does.
        if (i % kControlRate == 0) lp.Set(mix.bassCutoff * (1.0 + 0.5 * Sin01(0.25 * t)), 0.9, kSr);
        const double x = s1.Next(f * 0.994 / kSr) + s2.Next(f * 1.006 / kSr) + 0.5 * s3.Next(f / kSr);
        // The sine joins after the low-pass, so the fundamental stays steady while the filter
        // moves over the detuned saws.
        y = SoftClip(0.8 * lp.Low(x) + 0.6 * sub.Next(f / kSr));
        env = GateEnvelope(t, gate, 0.01, 0.1);
        break;
      }
      default: {  // BassFunk
        // The filter snaps shut with a 50 ms time constant, and velocity sets how far it opens:
        // from 3050 Hz at velocity 1, from 1650 Hz at 0.5, down towards 250 Hz.
        if (i % kControlRate == 0) lp.Set(250.0 + 2800.0 * std::exp(-t / 0.05) * vel, 2.0, kSr);
        const double x = 0.6 * s1.Next(f / kSr) + 0.4 * p.Next(f / kSr, 0.5);
        y = SoftClip(1.4 * lp.Low(x));
        env = GateEnvelope(t, gate, 0.002, 0.03) * (0.6 + 0.4 * slowEnv);
        break;
      }
    }
    out[i] = static_cast<float>(y * env);
  }
}

// ---- chords ----

void Chord(const NoteEvent& e, const MixSettings& mix, float* left, float* right, int64_t n) {
  // One event is one pitch, so a chord takes one event per note, each rendered by its own call.
  const double f = MidiToHz(e.pitch);
  const double gate = Seconds(e.length);
  const double vel = e.velocity;
  // Detune ratios of 8 and 5 cents; one side is divided by the ratio and the other multiplied, so
  // the pair stays centred on f.
  const double c8 = std::pow(2.0, 8.0 / 1200.0);
  const double c5 = std::pow(2.0, 5.0 / 1200.0);
  Saw sl, sc, sr;
  Pulse pulse;
  Sine m, c, tine, s2;
  Svf lpL, lpR;
  Decay fmIndex = D(0.35), tineEnv = D(0.015), pianoAmp = D(1.6), stabAmp = D(0.5), chipEnv = D(0.08);
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    double l = 0.0, r = 0.0;
    switch (e.instrument) {
      case Instrument::PadSaw: {
        if (i % kControlRate == 0) {
          // The pad opens slowly, from 55 percent of padCutoff to the full value over 0.4 s.
          const double cut = mix.padCutoff * (0.55 + 0.45 * std::min(1.0, t / 0.4));
          lpL.Set(cut, 0.8, kSr);
          lpR.Set(cut, 0.8, kSr);
        }
        // The centre saw is stepped once and shared. Calling Next separately for each side would
        // advance its phase twice per frame and double its pitch.
        const double center = 0.6 * sc.Next(f / kSr);
        l = lpL.Low(sl.Next(f / c8 / kSr) + center);
        r = lpR.Low(sr.Next(f * c8 / kSr) + center);
        const double env = GateEnvelope(t, gate, 0.08, 0.45);
        l *= env;
        r *= env;
        break;
      }
      case Instrument::PadSoft: {
        if (i == 0) {
          lpL.Set(1100.0, 0.7, kSr);
          lpR.Set(1100.0, 0.7, kSr);
        }
        const double body = 0.5 * c.Next(f / kSr) + 0.15 * s2.Next(2.0 * f / kSr);
        const double env = GateEnvelope(t, gate, 0.25, 0.7);
        l = (lpL.Low(sl.Next(f / c5 / kSr)) + body) * env;
        r = (lpR.Low(sr.Next(f * c5 / kSr)) + body) * env;
        break;
      }
      case Instrument::EPiano: {
        const double index = 1.6 * fmIndex.Next() + 0.25;
        const double mod = m.Next(f / kSr) * index;
        // The modulator runs at the note's own frequency, so the overtones stay harmonic. The
        // carrier phase is kept by hand because Sine::Next has no input for a phase offset.
        const double carrier = Sin01(c.phase + mod / kTwoPi);
        c.phase += f / kSr;
        if (c.phase >= 1.0) c.phase -= 1.0;
        // The tine sounds 14 times above the note, 6160 Hz for a 440 Hz note. The cap takes over
        // above about 1071 Hz and keeps high notes from pushing it out of range.
        const double tineHz = std::min(f * 14.0, 15000.0);
        const double bell = tine.Next(tineHz / kSr) * tineEnv.Next() * 0.15 * vel;
        const double amp = pianoAmp.Next() * GateEnvelope(t, gate, 0.002, 0.25);
        const double trem = 0.12 * Sin01(4.5 * t);
        const double x = (carrier + bell) * amp;
        // The tremolo moves the two sides in opposite directions, so the sound drifts left and
        // right 4.5 times a second while the sum of both sides stays constant.
        l = x * (1.0 + trem);
        r = x * (1.0 - trem);
        break;
      }
      case Instrument::Stab: {
        if (i % kControlRate == 0) {
          // At velocity 1 the filter falls from 4700 Hz towards 700 Hz; softer notes start darker.
          const double cut = 700.0 + 4000.0 * std::exp(-t / 0.09) * vel;
          lpL.Set(cut, 1.3, kSr);
          lpR.Set(cut, 1.3, kSr);
        }
        const double env = GateEnvelope(t, gate, 0.002, 0.08) * stabAmp.Next();
        const double center = 0.5 * sc.Next(f / kSr);
        l = lpL.Low(sl.Next(f / c5 / kSr) + center) * env;
        r = lpR.Low(sr.Next(f * c5 / kSr) + center) * env;
        break;
      }
      default: {  // ChipPulse
        const double env = GateEnvelope(t, gate, 0.001, 0.015) * (0.8 + 0.2 * chipEnv.Next());
        // Both sides are identical, which is why RenderVoice marks this voice as mono and uses
        // only the left one.
        l = r = pulse.Next(f / kSr, 0.5) * env * 0.5;
        break;
      }
    }
    left[i] = static_cast<float>(l);
    right[i] = static_cast<float>(r);
  }
}

// ---- melodic lines ----

void Pluck(const NoteEvent& e, Rng& rng, float* out, int64_t n) {
  // Karplus-Strong: a noise burst circulating in a damped delay line.
  const double f = MidiToHz(e.pitch);
  const double period = kSr / f;
  const double delay = period - 0.5;                         // the two-point average adds half a frame
  // The burst goes round about f times a second, so the loss is spread over 0.9 * f passes: at 440
  // Hz that is 396 passes with a gain of about 0.983 each.
  const double loopGain = std::pow(10.0, -3.0 / (0.9 * f));  // -60 dB after 0.9 s
  const double gate = Seconds(e.length);
  // The string is kept apart from out, so that the gate envelope shapes only what is heard and
  // does not feed back into the loop.
  std::vector<double> y(static_cast<size_t>(n), 0.0);
  OnePoleLow exciteLp;
  exciteLp.Set(1500.0 + 6000.0 * e.velocity, kSr);
  // The noise lasts one period, just enough to fill the delay line once.
  const int64_t excite = static_cast<int64_t>(period);
  // Reads between two stored frames, because the delay is rarely a whole number and rounding it
  // would put high notes out of tune. Positions before the note count as silence.
  auto at = [&](double pos) -> double {
    if (pos < 0.0) return 0.0;
    const auto k = static_cast<int64_t>(pos);
    const double frac = pos - static_cast<double>(k);
    const double a = y[static_cast<size_t>(k)];
    const double b = k + 1 < n ? y[static_cast<size_t>(k + 1)] : 0.0;
    return a + (b - a) * frac;
  };
  for (int64_t i = 0; i < n; ++i) {
    double v = i < excite ? exciteLp.Process(rng.Noise()) : 0.0;
    const double back = static_cast<double>(i) - delay;
    // Averaging neighbouring frames is a mild low-pass on every pass, so high partials die first,
    // as on a real string.
    v += loopGain * 0.5 * (at(back) + at(back - 1.0));
    y[static_cast<size_t>(i)] = v;
    out[i] = static_cast<float>(v * GateEnvelope(Seconds(i), gate, 0.0005, 0.15));
  }
}

void Lead(const NoteEvent& e, float* left, float* right, int64_t n, bool& stereo) {
  const double f = MidiToHz(e.pitch);
  const double gate = Seconds(e.length);
  const double vel = e.velocity;
  Pulse p;
  // The saws are shared between cases: LeadSuper uses all five, LeadSaw the second and fourth,
  // Reed the first.
  std::array<Saw, 5> saws;
  Sine m, c, h;
  Svf lp, lpR;
  // Tells the caller whether right holds sound; only LeadSuper writes to it.
  stereo = e.instrument == Instrument::LeadSuper;
  static constexpr std::array<double, 5> kDetune = {-15.0, -7.0, 0.0, 7.0, 15.0};
  std::array<double, 5> ratio{};
  for (size_t k = 0; k < ratio.size(); ++k) ratio[k] = std::pow(2.0, kDetune[k] / 1200.0);
  const double saw5 = std::pow(2.0, 5.0 / 1200.0);
  Decay bellIndex = D(0.25), bellOctave = D(0.4), bellAmp = D(0.8);
  double fv = f;
  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    double l = 0.0, r = 0.0;
    // The pitch is refreshed every 32 frames, since Tune calls pow. Frame 0 is included, though fv
    // already starts at f.
    if (i % kControlRate == 0) {
      // Vibrato depth and delay belong to the instrument.
      switch (e.instrument) {
        case Instrument::LeadSquare:
          fv = f * Tune(Vibrato(t, 0.2, 0.2, 5.5));
          break;
        case Instrument::LeadSaw:
          fv = f * Tune(Vibrato(t, 0.25, 0.18, 5.0));
          break;
        case Instrument::LeadSuper:
          fv = f * Tune(Vibrato(t, 0.3, 0.1, 5.0));
          break;
        case Instrument::Reed:
          fv = f * Tune(Vibrato(t, 0.15, 0.3, 5.0));
          break;
        default:
          fv = f;
          break;
      }
    }
    switch (e.instrument) {
      case Instrument::LeadSquare: {
        if (i == 0) lp.Set(3800.0, 0.7, kSr);
        // The pulse width drifts between 0.25 and 0.45 at 0.7 Hz, which keeps a held note from
        // sounding static.
        const double width = 0.35 + 0.1 * Sin01(0.7 * t);
        l = lp.Low(p.Next(fv / kSr, width)) * 0.6 * GateEnvelope(t, gate, 0.006, 0.08);
        break;
      }
      case Instrument::LeadSaw: {
        if (i % kControlRate == 0) lp.Set(1200.0 + 3500.0 * std::exp(-t / 0.18) * vel, 1.0, kSr);
        const double x = saws[1].Next(fv / saw5 / kSr) + saws[3].Next(fv * saw5 / kSr);
        l = lp.Low(x * 0.5) * GateEnvelope(t, gate, 0.015, 0.12);
        break;
      }
      case Instrument::LeadSuper: {
        if (i == 0) {
          lp.Set(8000.0, 0.7, kSr);
          lpR.Set(8000.0, 0.7, kSr);
        }
        std::array<double, 5> v{};
        // Each saw is stepped once per frame and stored, because both channels mix the same five
        // values.
        for (size_t k = 0; k < saws.size(); ++k) v[k] = saws[k].Next(fv * ratio[k] / kSr);
        const double env = GateEnvelope(t, gate, 0.01, 0.2);
        // Left leans on the flat saws and right mirrors it with the sharp ones: each outermost saw
        // is heard on one side only, while the middle one has equal weight on both.
        l = lp.Low(v[0] + 0.7 * v[1] + 0.5 * v[2] + 0.3 * v[3]) * 0.4 * env;
        r = lpR.Low(v[4] + 0.7 * v[3] + 0.5 * v[2] + 0.3 * v[1]) * 0.4 * env;
        break;
      }
      case Instrument::Bell: {
        const double index = 2.5 * bellIndex.Next() + 0.3;
        // A modulator at 3.5 times the carrier puts partials between the harmonics, which gives
        // the metallic ring. The falling index makes them fade first.
        const double mod = m.Next(3.5 * f / kSr) * index;
        const double carrier = Sin01(c.phase + mod / kTwoPi);
        c.phase += f / kSr;
        if (c.phase >= 1.0) c.phase -= 1.0;
        const double octave = h.Next(2.0 * f / kSr) * 0.2 * bellOctave.Next();
        l = (carrier + octave) * bellAmp.Next() * GateEnvelope(t, gate, 0.002, 0.25);
        break;
      }
      default: {  // Reed
        // Velocity sets the brightness once for the whole note, from 1800 Hz at 0 up to 2600 Hz at
        // 1.
        if (i == 0) lp.Set(1800.0 + 800.0 * vel, 1.2, kSr);
        const double x = 0.6 * p.Next(fv / kSr, 0.3) + 0.4 * saws[0].Next(fv / kSr);
        l = lp.Low(x) * 0.7 * GateEnvelope(t, gate, 0.04, 0.1);
        break;
      }
    }
    left[i] = static_cast<float>(l);
    if (stereo) right[i] = static_cast<float>(r);
  }
}

// Depends on the enumeration's order: drums have to be declared up to and including Riser, and
// pitched instruments after it.
bool IsDrum(Instrument i) { return i <= Instrument::Riser; }

}  // namespace

// Pitched voices last for the gate plus a tail at least as long as the release in their synthesis
// function. Percussion has a fixed length and ignores e.length, except Riser, which fills the
// event.
int64_t VoiceFrames(const NoteEvent& e, const MixSettings& mix) {
  auto sec = [](double s) { return static_cast<int64_t>(s * kSr); };
  switch (e.instrument) {
    case Instrument::Kick:
      // Five time constants let the decay fall below 1 percent, but the cap wins once kickDecay
      // exceeds 0.18 s.
      return sec(std::min(0.9, mix.kickDecay * 5.0));
    case Instrument::Snare:
      return sec(0.38);
    case Instrument::Clap:
      return sec(0.4);
    case Instrument::HatClosed:
      return sec(0.15);
    case Instrument::HatOpen:
      return sec(0.7);
    case Instrument::Crash:
      return sec(2.5);
    case Instrument::Tom:
      return sec(0.6);
    case Instrument::Shaker:
      return sec(0.12);
    case Instrument::Rim:
      return sec(0.07);
    case Instrument::Conga:
      return sec(0.5);
    case Instrument::Riser:
      return e.length;
    case Instrument::PadSaw:
      return e.length + sec(0.45);
    case Instrument::PadSoft:
      return e.length + sec(0.7);
    case Instrument::EPiano:
      return e.length + sec(0.25);
    case Instrument::Stab:
      return e.length + sec(0.08);
    case Instrument::ChipPulse:
      return e.length + sec(0.015);
    case Instrument::LeadSuper:
      return e.length + sec(0.2);
    case Instrument::Bell:
      return e.length + sec(0.25);
    case Instrument::Pluck:
      return e.length + sec(0.15);
    default:
      // 0.12 s covers the longest release in this group, that of LeadSaw.
      return e.length + sec(0.12);  // bass voices and the other leads
  }
}

void RenderVoice(const NoteEvent& e, const MixSettings& mix, Rng& rng, VoiceBuffer& out) {
  const int64_t n = VoiceFrames(e, mix);
  // assign both resizes and clears, so a VoiceBuffer can be reused for the next voice. right may
  // still hold old samples after a mono voice and must be read only when stereo is set.
  out.left.assign(static_cast<size_t>(n), 0.0f);
  out.stereo = false;
  float* l = out.left.data();
  switch (e.instrument) {
    case Instrument::Kick:
      Kick(e, mix, rng, l, n);
      break;
    case Instrument::Snare:
      Snare(e, rng, l, n);
      break;
    case Instrument::Clap:
      Clap(rng, l, n);
      break;
    case Instrument::HatClosed:
      Hat(rng, l, n, 0.03, 7000.0);
      break;
    case Instrument::HatOpen:
      Hat(rng, l, n, 0.22, 6500.0);
      break;
    case Instrument::Crash:
      Crash(rng, l, n);
      break;
    case Instrument::Tom:
      Tom(e, rng, l, n);
      break;
    case Instrument::Shaker:
      Shaker(rng, l, n);
      break;
    case Instrument::Rim:
      Rim(rng, l, n);
      break;
    case Instrument::Conga:
      Conga(e, rng, l, n);
      break;
    case Instrument::Riser:
      Riser(rng, l, n);
      break;
    case Instrument::BassSaw:
    case Instrument::BassPulse:
    case Instrument::BassSub:
    case Instrument::BassReese:
    case Instrument::BassFunk:
      Bass(e, mix, l, n);
      break;
    case Instrument::PadSaw:
    case Instrument::PadSoft:
    case Instrument::EPiano:
    case Instrument::Stab:
    case Instrument::ChipPulse:
      // Chord writes both sides even for a mono instrument, so right needs its full size here in
      // every case.
      out.right.assign(static_cast<size_t>(n), 0.0f);
      out.stereo = e.instrument != Instrument::ChipPulse;
      Chord(e, mix, l, out.right.data(), n);
      break;
    case Instrument::Pluck:
      Pluck(e, rng, l, n);
      break;
    case Instrument::LeadSquare:
    case Instrument::LeadSaw:
    case Instrument::LeadSuper:
    case Instrument::Bell:
    case Instrument::Reed: {
      out.right.assign(static_cast<size_t>(n), 0.0f);
      bool stereo = false;
      Lead(e, l, out.right.data(), n, stereo);
      out.stereo = stereo;
      break;
    }
  }
  // Drums take their strength from the velocity; pitched voices too, but
  // the envelopes above already shaped their attack.
  const float vel = IsDrum(e.instrument) ? e.velocity : 0.35f + 0.65f * e.velocity;
  // Every voice ends with a 5 ms fade so that no cut-off is ever heard as a click.
  const int64_t fade = std::min<int64_t>(n / 4, static_cast<int64_t>(0.005 * kSr));
  // left counts the frames still to come, so the last one is scaled by 1 / fade. With fewer than 4
  // frames fade is 0, the test never holds and nothing is divided by zero.
  for (int64_t i = 0; i < n; ++i) {
    const int64_t left = n - i;
    const float g = left < fade ? vel * static_cast<float>(left) / static_cast<float>(fade) : vel;
    out.left[static_cast<size_t>(i)] *= g;
    if (out.stereo) out.right[static_cast<size_t>(i)] *= g;
  }
}

// Fixed loudness per instrument for balancing the mix. RenderVoice does not apply it, so rendered
// voices carry only their velocity.
float InstrumentGain(Instrument i) {
  switch (i) {
    case Instrument::Kick:
      return 0.8f;
    case Instrument::Snare:
      return 0.55f;
    case Instrument::Clap:
      return 0.45f;
    case Instrument::HatClosed:
      return 0.16f;
    case Instrument::HatOpen:
      return 0.12f;
    case Instrument::Crash:
      return 0.16f;
    case Instrument::Tom:
      return 0.5f;
    case Instrument::Shaker:
      return 0.14f;
    case Instrument::Rim:
      return 0.3f;
    case Instrument::Conga:
      return 0.4f;
    case Instrument::Riser:
      return 0.16f;
    case Instrument::BassSaw:
      return 0.4f;
    case Instrument::BassPulse:
      return 0.3f;
    case Instrument::BassSub:
      return 0.55f;
    case Instrument::BassReese:
      return 0.4f;
    case Instrument::BassFunk:
      return 0.45f;
    case Instrument::PadSaw:
      return 0.12f;
    case Instrument::PadSoft:
      return 0.168f;
    case Instrument::EPiano:
      return 0.204f;
    case Instrument::Stab:
      return 0.156f;
    case Instrument::ChipPulse:
      return 0.084f;
    case Instrument::LeadSquare:
      return 0.312f;
    case Instrument::LeadSaw:
      return 0.338f;
    case Instrument::LeadSuper:
      return 0.247f;
    case Instrument::Pluck:
      return 0.39f;
    case Instrument::Bell:
      return 0.286f;
    case Instrument::Reed:
      return 0.338f;
  }
  // Reached only by a value without a case. Leaving out a default label lets compilers that check
  // enum switches report an instrument without a gain.
  return 0.2f;
}

}  // namespace songgen
