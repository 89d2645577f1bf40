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
    path_ = std::filesystem::temp_directory_path() /
            ("kuvo-analysis-" + std::to_string(rd()) + "-" + std::to_string(rd()));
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
    ASSERT_EQ(FloatBits(e.prunedSpectralFlux), FloatBits(a.prunedSpectralFlux))
        << "prunedSpectralFlux of sample " << i;
    ASSERT_EQ(e.isPeak, a.isPeak) << "isPeak of sample " << i;
  }
}
