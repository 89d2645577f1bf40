// Helpers shared by the analysis tests: a scratch folder and bit-exact
// comparison of sample lists.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "analysis/SpectralFluxInfo.h"

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
  TempFolder() {
    std::random_device rd;
    path_ =
        std::filesystem::temp_directory_path() / ("kuvo-analysis-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

inline uint32_t FloatBits(float v) { return std::bit_cast<uint32_t>(v); }

// Every field of every sample identical, float fields compared by their bits.
inline void ExpectSameSamples(const std::vector<SpectralFluxInfo>& expected,
                              const std::vector<SpectralFluxInfo>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const SpectralFluxInfo& e = expected[i];
    const SpectralFluxInfo& a = actual[i];
    ASSERT_EQ(FloatBits(e.time), FloatBits(a.time)) << "time of sample " << i;
    ASSERT_EQ(FloatBits(e.spectralFlux), FloatBits(a.spectralFlux)) << "spectralFlux of sample " << i;
    ASSERT_EQ(FloatBits(e.threshold), FloatBits(a.threshold)) << "threshold of sample " << i;
    ASSERT_EQ(FloatBits(e.prunedSpectralFlux), FloatBits(a.prunedSpectralFlux)) << "prunedSpectralFlux of sample " << i;
    ASSERT_EQ(e.isPeak, a.isPeak) << "isPeak of sample " << i;
  }
}

// ---- songs and the plain analysis ----
#include <cstring>

#include "analysis/SpectralFluxAnalyzer.h"
#include "engine/dsp/Fft.h"
#include "engine/dsp/Window.h"

// A song made with exact arithmetic only (no libm), so it is the same on
// every machine: a quiet square-ish tone, a click every `beatFrames`, and
// pseudo-random noise bursts. Interleaved; channel c is scaled by 1 - c/4.
inline std::vector<float> GenerateSong(int channels, int64_t frames, int beatFrames, uint32_t seed) {
  std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  uint32_t state = seed;
  for (int64_t j = 0; j < frames; ++j) {
    state = state * 1664525u + 1013904223u;
    const float noise = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    const int64_t inBeat = j % beatFrames;
    const float tone = ((j / 50) % 2 == 0) ? 0.05f : -0.05f;
    float v = tone;
    if (inBeat < 2048) v += noise * (0.6f - static_cast<float>(inBeat) * (0.6f / 2048.0f));
    for (int c = 0; c < channels; ++c) {
      out[static_cast<size_t>(j) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          v * (1.0f - static_cast<float>(c) * 0.25f);
    }
  }
  return out;
}

// The whole-song analysis done the plain way: mix, then for every full
// window widen, window, transform, take magnitudes, scale, round, and feed
// the analyzer, one window at a time.
inline std::vector<SpectralFluxInfo> PlainAnalysis(const std::vector<float>& interleaved, int channels, int rate) {
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  std::vector<float> mono(frames);
  for (size_t j = 0; j < frames; ++j) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += interleaved[j * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    mono[j] = sum / static_cast<float>(channels);
  }
  const std::vector<double> hann = engine::dsp::HannCoefficients(1024);
  const double scale = engine::dsp::SignalScaleFactor(hann);
  const engine::dsp::Fft fft(1024, 0);
  SpectralFluxAnalyzer analyzer;
  const size_t windows = frames / 1024;
  for (size_t k = 0; k < windows; ++k) {
    std::vector<double> x(mono.begin() + static_cast<std::ptrdiff_t>(k * 1024),
                          mono.begin() + static_cast<std::ptrdiff_t>(k * 1024 + 1024));
    std::vector<double> mags = engine::dsp::Magnitude(fft.Execute(engine::dsp::Multiply(x, hann)));
    std::vector<float> spectrum(mags.size());
    for (size_t m = 0; m < mags.size(); ++m) spectrum[m] = static_cast<float>(mags[m] * scale);
    const float t = ((1.0f / static_cast<float>(rate)) * static_cast<float>(k)) * 1024.0f;
    analyzer.analyzeSpectrum(spectrum, t);
  }
  return analyzer.spectralFluxSamples;
}
