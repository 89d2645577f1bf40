/*
 * Turns a score into finished interleaved audio in two stages. First each note is synthesised once
 * and added to a stereo bus, to the mono reverb and delay inputs and, for kicks, to a ducking
 * curve. Then a frame loop runs the stateful effects over those buffers in time order, and the mix
 * goes through level matching, limiting and fades. One Rng serves the voices and then the crackle,
 * so adding or reordering notes can shift later random draws.
 */
#include "Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "Dsp.h"
#include "Instruments.h"
#include "Rng.h"

namespace songgen {
namespace {

// Schroeder-Moorer reverb with the well-known "freeverb" tunings: eight
// damped combs in parallel, four all-passes in series, per channel.
class Reverb {
public:
  // The right channel's lines are 23 frames longer, for example 1139 instead of 1116, so one mono
  // input gives two different tails and a wide sound.
  Reverb() {
    static constexpr std::array<int, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr std::array<int, 4> kAllpasses = {556, 441, 341, 225};
    constexpr int kSpread = 23;
    for (int ch = 0; ch < 2; ++ch) {
      for (size_t k = 0; k < kCombs.size(); ++k) combs_[ch][k].buf.assign(kCombs[k] + ch * kSpread, 0.0f);
      for (size_t k = 0; k < kAllpasses.size(); ++k) allpasses_[ch][k].buf.assign(kAllpasses[k] + ch * kSpread, 0.0f);
    }
  }

  void Process(float in, float& outL, float& outR) {
    const float input = in * 0.015f;
    float out[2] = {0.0f, 0.0f};
    for (int ch = 0; ch < 2; ++ch) {
      for (Comb& c : combs_[ch]) out[ch] += c.Process(input);
      for (Allpass& a : allpasses_[ch]) out[ch] = a.Process(out[ch]);
    }
    outL = out[0];
    outR = out[1];
  }

private:
  struct Comb {
    std::vector<float> buf;
    size_t idx = 0;
    float store = 0.0f;
    float Process(float input) {
      const float output = buf[idx];
      // Smoothing the fed-back signal makes high frequencies die sooner than low ones. The
      // feedback factor below must stay under 1 or the tail would not decay.
      store = output * 0.8f + store * 0.2f;
      buf[idx] = input + store * 0.84f;
      if (++idx >= buf.size()) idx = 0;
      return output;
    }
  };
  struct Allpass {
    std::vector<float> buf;
    size_t idx = 0;
    float Process(float input) {
      const float bufout = buf[idx];
      buf[idx] = input + bufout * 0.5f;
      if (++idx >= buf.size()) idx = 0;
      return bufout - input;
    }
  };
  std::array<std::array<Comb, 8>, 2> combs_;
  std::array<std::array<Allpass, 4>, 2> allpasses_;
};

// Ping-pong delay with a darkening feedback path.
class PingPong {
public:
  // r_ takes its size from l_, which works because l_ is declared first. The minimum of 1 keeps
  // the reads in Process valid when the delay rounds to zero.
  explicit PingPong(size_t frames) : l_(std::max<size_t>(frames, 1), 0.0f), r_(l_.size(), 0.0f) {
    lpL_.Set(3500.0, kSampleRate);
    lpR_.Set(3500.0, kSampleRate);
  }
  void Process(float in, float& outL, float& outR) {
    // Both lines are read before they are overwritten. Input enters the left line only and each
    // crossing keeps 0.38, so before filtering an impulse of 1 returns left at 1, right at 0.38,
    // then left at about 0.14.
    outL = l_[idx_];
    outR = r_[idx_];
    l_[idx_] = in + static_cast<float>(lpR_.Process(outR)) * 0.38f;
    r_[idx_] = static_cast<float>(lpL_.Process(outL)) * 0.38f;
    if (++idx_ >= l_.size()) idx_ = 0;
  }

private:
  std::vector<float> l_, r_;
  OnePoleLow lpL_, lpR_;
  size_t idx_ = 0;
};

float BusGain(Bus bus) { return bus == Bus::Arp ? 0.5f : 1.0f; }

float ReverbSend(const NoteEvent& e, const MixSettings& mix) {
  switch (e.bus) {
    case Bus::Drums:
      return (e.instrument == Instrument::Snare || e.instrument == Instrument::Clap ||
              e.instrument == Instrument::Tom || e.instrument == Instrument::Rim || e.instrument == Instrument::Conga)
                 ? 0.12f
                 : 0.0f;
    case Bus::Bass:
      return 0.0f;
    case Bus::Chords:
      return static_cast<float>(mix.reverbSend);
    case Bus::Lead:
      return static_cast<float>(0.8 * mix.reverbSend);
    case Bus::Arp:
      return static_cast<float>(0.6 * mix.reverbSend);
  }
  return 0.0f;
}

float DelaySend(const NoteEvent& e, const MixSettings& mix) {
  if (e.bus == Bus::Lead) return static_cast<float>(mix.delaySend);
  if (e.bus == Bus::Arp) return static_cast<float>(0.7 * mix.delaySend);
  return 0.0f;
}

// Gain per frame that keeps every sample under `ceiling`: a 3 ms look-ahead
// minimum, smoothed into a ramp (no clicks), with an 80 ms release.
std::vector<float> LimiterGain(const std::vector<float>& stereo, double ceiling, bool loop) {
  const auto n = static_cast<int64_t>(stereo.size() / 2);
  const int64_t w = static_cast<int64_t>(0.003 * kSampleRate);
  // The louder channel sets one gain for both, so limiting does not shift the stereo image. A loop
  // looks around its seam. A peak of 1.78 under a ceiling of 0.89 needs 0.5.
  auto need = [&](int64_t i) -> double {
    if (loop)
      i = ((i % n) + n) % n;
    else if (i < 0 || i >= n)
      return 1.0;
    const double peak = std::max(std::fabs(stereo[2 * i]), std::fabs(stereo[2 * i + 1]));
    return peak > ceiling ? ceiling / peak : 1.0;
  };
  // m[k]: minimum of need over [k - w, k + w], for positions k - w .. n - 1 + w... stored from k = -w.
  const int64_t span = 2 * w + 1;
  std::vector<double> m(static_cast<size_t>(n + w));
  std::deque<std::pair<int64_t, double>> window;  // increasing values, sliding minimum
  // m[k] ends up as the minimum centred on frame k, for k from 0 to n + w - 1. The scan starts w
  // frames early and runs 2w past the end so that the first and last windows are full.
  for (int64_t j = -w; j < n + 2 * w; ++j) {
    // Older entries that are not smaller than v leave the queue, since v outlasts them in the
    // window; the front is then the minimum.
    const double v = need(j);
    while (!window.empty() && window.back().second >= v) window.pop_back();
    window.emplace_back(j, v);
    const int64_t start = j - span + 1;  // window [start, j] = need[p .. p + 2w] with p = start
    if (window.front().first < start) window.pop_front();
    const int64_t p = start;
    if (p >= -w && p < n) m[static_cast<size_t>(p + w)] = window.front().second;
  }
  std::vector<double> a(static_cast<size_t>(n));
  double sum = 0.0;
  // a[i] averages m[i] to m[i + w]. Each of those windows contains frame i, so the average stays
  // at or below need(i) and the ramp is already low enough when the peak arrives.
  for (int64_t k = 0; k < w + 1; ++k) sum += m[static_cast<size_t>(k)];
  for (int64_t i = 0; i < n; ++i) {
    a[static_cast<size_t>(i)] = sum / static_cast<double>(w + 1);
    sum -= m[static_cast<size_t>(i)];
    if (i + w + 1 < n + w) sum += m[static_cast<size_t>(i + w + 1)];
  }
  const double release = std::exp(-1.0 / (0.08 * kSampleRate));
  std::vector<float> gain(static_cast<size_t>(n));
  double r = 1.0;
  // For a loop, the second pass starts with the gain reached at the end of the first, so a release
  // continues across the seam.
  for (int pass = 0; pass < (loop ? 2 : 1); ++pass) {
    for (int64_t i = 0; i < n; ++i) {
      // Drops follow a at once, while recovery is slowed: from 0.5 with no further peaks the gain
      // is about 0.82 after 80 ms. The minimum keeps r at or below a, which upholds the ceiling.
      r = std::min(a[static_cast<size_t>(i)], 1.0 - release * (1.0 - r));
      gain[static_cast<size_t>(i)] = static_cast<float>(r);
    }
  }
  return gain;
}

}  // namespace

double GatedRmsDb(const std::vector<float>& stereo) {
  const size_t frames = stereo.size() / 2;
  const size_t block = static_cast<size_t>(0.4 * kSampleRate);
  std::vector<double> powers;
  // A last partial block counts only if it is at least half full, so input under 0.2 s yields no
  // block and -120 dB.
  for (size_t b = 0; b + block / 2 <= frames; b += block) {
    const size_t end = std::min(frames, b + block);
    double sum = 0.0;
    for (size_t i = b; i < end; ++i) {
      const double l = stereo[2 * i], r = stereo[2 * i + 1];
      sum += l * l + r * r;
    }
    powers.push_back(sum / (2.0 * static_cast<double>(end - b)));
  }
  auto meanAbove = [&](double gate) {
    double sum = 0.0;
    int count = 0;
    for (double p : powers)
      if (p > gate) {
        sum += p;
        ++count;
      }
    return count ? sum / count : 0.0;
  };
  // The first gate drops blocks under -70 dB, the second those 10 dB under the remaining mean.
  // Powers 0.04, 0.04 and 0.001 average 0.027, the gate becomes 0.0027, and the result is 0.04,
  // about -14 dB.
  const double ungated = meanAbove(1e-7);
  const double gated = meanAbove(ungated * 0.1);
  return gated > 0.0 ? 10.0 * std::log10(gated) : -120.0;
}

std::vector<float> RenderScore(const Score& score, uint64_t seed, const Master& master, RenderStats* stats) {
  const int64_t n = score.totalFrames;
  const auto frames = static_cast<size_t>(n);
  const MixSettings& mix = score.mix;
  Rng rng(seed, 0x2545f4914f6cdd1dULL);

  std::vector<float> drumsL(frames), drumsR(frames), duckL(frames), duckR(frames), leadL(frames), leadR(frames),
      reverbIn(frames), delayIn(frames);
  std::vector<float> duck(mix.sidechainDepth > 0.0 ? frames : 0, 1.0f);

  VoiceBuffer voice;
  for (const NoteEvent& e : score.notes) {
    RenderVoice(e, mix, rng, voice);
    const float gain = InstrumentGain(e.instrument) * BusGain(e.bus);
    const double angle = (std::clamp(e.pan, -1.0f, 1.0f) + 1.0) * kPi / 4.0;
    // Equal-power panning scaled by the square root of 2, so a centred note has gain 1 on both
    // sides and a hard-panned one about 1.41 on its side.
    const auto gl = static_cast<float>(std::cos(angle) * std::sqrt(2.0));
    const auto gr = static_cast<float>(std::sin(angle) * std::sqrt(2.0));
    const float rs = ReverbSend(e, mix);
    const float ds = DelaySend(e, mix);
    float* outL = e.bus == Bus::Drums ? drumsL.data() : (e.bus == Bus::Lead ? leadL.data() : duckL.data());
    float* outR = e.bus == Bus::Drums ? drumsR.data() : (e.bus == Bus::Lead ? leadR.data() : duckR.data());
    const auto len = static_cast<int64_t>(voice.left.size());
    for (int64_t i = 0; i < len; ++i) {
      int64_t idx = e.start + i;
      if (idx >= n) {
        if (!score.loop) break;
        // The modulo also handles tails longer than the loop. With n = 1000, a note at 990 puts
        // its sample 15 at frame 5.
        idx %= n;
      }
      const float l = voice.left[static_cast<size_t>(i)] * gain;
      const float r = voice.stereo ? voice.right[static_cast<size_t>(i)] * gain : l;
      outL[idx] += l * gl;
      outR[idx] += r * gr;
      const float mono = 0.5f * (l + r);
      reverbIn[idx] += mono * rs;
      delayIn[idx] += mono * ds;
    }
    if (e.instrument == Instrument::Kick && !duck.empty()) {
      // Side-chain: bass and chords dip under every kick and swell back.
      const auto len2 = static_cast<int64_t>(0.3 * kSampleRate);
      for (int64_t i = 0; i < len2; ++i) {
        int64_t idx = e.start + i;
        if (idx >= n) {
          if (!score.loop) break;
          idx %= n;
        }
        const double t = static_cast<double>(i) / kSampleRate;
        // The 4 ms ramp avoids a click, and about 4 % of the dip is left where the curve is cut at
        // 0.3 s. Depth 0.35 at velocity 1 dips to 0.65.
        const double dip = t < 0.004 ? t / 0.004 : std::exp(-(t - 0.004) / 0.09);
        const auto g = static_cast<float>(1.0 - mix.sidechainDepth * e.velocity * dip);
        // Overlapping kicks keep the deeper dip instead of multiplying.
        duck[static_cast<size_t>(idx)] = std::min(duck[static_cast<size_t>(idx)], g);
      }
    }
  }

  const double stepFrames = 60.0 / score.bpm / 4.0 * kSampleRate;
  Reverb reverb;
  PingPong delay(static_cast<size_t>(std::llround(mix.delaySteps * stepFrames)));
  OnePoleHigh dcL, dcR;
  dcL.Set(20.0, kSampleRate);
  dcR.Set(20.0, kSampleRate);
  OnePoleLow crackleLp;
  crackleLp.Set(2500.0, kSampleRate);
  std::vector<float> out(frames * 2);
  // A loop is played twice through the effects; the second pass starts with
  // the tails of the first, exactly as when the clip repeats.
  const int passes = score.loop ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < frames; ++i) {
      float rl, rr, dl, dr;
      reverb.Process(reverbIn[i], rl, rr);
      delay.Process(delayIn[i], dl, dr);
      const float d = duck.empty() ? 1.0f : duck[i];
      double l = drumsL[i] + duckL[i] * d + leadL[i] + rl * 3.0f + dl * 0.8f;
      double r = drumsR[i] + duckR[i] * d + leadR[i] + rr * 3.0f + dr * 0.8f;
      if (mix.crackle > 0.0) {
        // Worn vinyl: soft hiss and sparse pops.
        double c = crackleLp.Process(rng.Noise()) * 0.15;
        // About 18 pops a second on average, added after the low-pass so they stay sharp. Both
        // sides get the same c, which places the noise in the centre.
        if (rng.Chance(0.0004)) c += rng.Noise() * 4.0;
        l += c * mix.crackle;
        r += c * mix.crackle;
      }
      l = dcL.Process(l);
      r = dcR.Process(r);
      if (pass == passes - 1) {
        out[2 * i] = static_cast<float>(l);
        out[2 * i + 1] = static_cast<float>(r);
      }
    }
  }

  // Level matching runs before the limiter, so the ceiling has the last word and the final level
  // can land slightly under the target.
  const double gain = std::pow(10.0, (master.targetRmsDb - GatedRmsDb(out)) / 20.0);
  for (float& v : out) v = static_cast<float>(v * gain);
  const std::vector<float> limit = LimiterGain(out, master.ceiling, score.loop);
  for (size_t i = 0; i < frames; ++i) {
    out[2 * i] *= limit[i];
    out[2 * i + 1] *= limit[i];
  }
  if (!score.loop) {
    const size_t fadeIn = std::min<size_t>(64, frames);
    for (size_t i = 0; i < fadeIn; ++i) {
      const auto g = static_cast<float>(static_cast<double>(i) / fadeIn);
      out[2 * i] *= g;
      out[2 * i + 1] *= g;
    }
    const size_t fadeOut = std::min<size_t>(static_cast<size_t>(1.5 * kSampleRate), frames);
    for (size_t k = 0; k < fadeOut; ++k) {
      const size_t i = frames - fadeOut + k;
      // Counting from k + 1 brings the factor to 0 on the very last frame, so the song ends
      // without a step.
      const auto g = static_cast<float>(0.5 + 0.5 * std::cos(kPi * static_cast<double>(k + 1) / fadeOut));
      out[2 * i] *= g;
      out[2 * i + 1] *= g;
    }
  }
  if (stats) {
    double peak = 0.0;
    for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    stats->peak = peak;
    stats->rmsDb = GatedRmsDb(out);
  }
  return out;
}

std::vector<float> CutPreview(const std::vector<float>& song, int64_t startFrame, double seconds) {
  const auto total = static_cast<int64_t>(song.size() / 2);
  const int64_t start = std::clamp<int64_t>(startFrame, 0, total);
  const int64_t len = std::min<int64_t>(std::llround(seconds * kSampleRate), total - start);
  std::vector<float> out(song.begin() + 2 * start, song.begin() + 2 * (start + len));
  const int64_t fadeIn = std::min<int64_t>(len, static_cast<int64_t>(0.3 * kSampleRate));
  const int64_t fadeOut = std::min<int64_t>(len, static_cast<int64_t>(1.5 * kSampleRate));
  for (int64_t i = 0; i < len; ++i) {
    double g = 1.0;
    if (i < fadeIn) g *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / fadeIn);
    // In clips under 1.8 s the two fades overlap and their factors multiply. An empty clip skips
    // the loop, so the divisors here are at least 1.
    if (i >= len - fadeOut) g *= 0.5 + 0.5 * std::cos(kPi * static_cast<double>(i - (len - fadeOut) + 1) / fadeOut);
    out[2 * i] = static_cast<float>(out[2 * i] * g);
    out[2 * i + 1] = static_cast<float>(out[2 * i + 1] * g);
  }
  return out;
}

}  // namespace songgen
