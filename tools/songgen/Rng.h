// Rng: the generator's own pseudo-random source (PCG32, O'Neill's XSH-RR).
//
// The standard library's engines are fixed, but its distributions are not:
// their output may change with the library version. Every random choice of the
// generator goes through this type so that the same seed gives the same media
// everywhere, byte for byte.
#pragma once
#include <cstdint>
#include <string_view>

namespace songgen {

class Rng {
public:
  explicit Rng(uint64_t seed, uint64_t stream = 0x5851f42d4c957f2dULL) {
    inc_ = (stream << 1u) | 1u;
    Next();
    state_ += seed;
    Next();
  }

  uint32_t Next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  // Uniform in [0, 1).
  double Uniform() { return Next() * (1.0 / 4294967296.0); }
  // Uniform in [-1, 1): white noise.
  float Noise() { return static_cast<float>(Uniform() * 2.0 - 1.0); }
  // Integer in [lo, hi); hi > lo. Multiply-shift keeps the bias negligible.
  int Range(int lo, int hi) {
    const auto span = static_cast<uint64_t>(hi - lo);
    return lo + static_cast<int>((static_cast<uint64_t>(Next()) * span) >> 32u);
  }
  bool Chance(double p) { return Uniform() < p; }

private:
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};

// FNV-1a, used to turn names into seeds.
inline uint64_t HashName(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace songgen
