// Random: the game's seedable random source. Both ranges are inclusive of
// their ends for floats; for ints the upper end is exclusive, as game code
// written for the common engines expects (Range(0, 8) gives 0..7).
#pragma once
#include <cstdint>

namespace engine {

class Random {
public:
  static void InitState(uint64_t seed);
  static int Range(int minInclusive, int maxExclusive);
  static float Range(float minInclusive, float maxInclusive);
  static float value();  // [0, 1]

private:
  static uint64_t Next();
};

}  // namespace engine
