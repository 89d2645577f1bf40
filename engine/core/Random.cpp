/*
 * Turns one 64-bit global state into ints and floats: each draw advances the state through Next,
 * so the same seed and the same order of calls repeat the same values.
 */
#include "engine/core/Random.h"

namespace engine {

namespace {
// xorshift64*: small, fast and identical on every platform.
uint64_t g_state = 0x9E3779B97F4A7C15ull;
}  // namespace

// A zero state would stay zero through every shift and xor in Next, so seed 0 gets the constant
// itself.
void Random::InitState(uint64_t seed) { g_state = seed ? seed * 0x9E3779B97F4A7C15ull : 0x9E3779B97F4A7C15ull; }

uint64_t Random::Next() {
  g_state ^= g_state >> 12;
  g_state ^= g_state << 25;
  g_state ^= g_state >> 27;
  return g_state * 0x2545F4914F6CDD1Dull;
}

// An empty range returns its lower end without drawing. The span is taken in 64 bits because the
// difference of two ints can overflow an int; Range(-3, 5) has span 8 and gives -3 to 4.
int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  return static_cast<int>(minInclusive + static_cast<int64_t>(Next() % span));
}

// The top 24 bits give 0 to 2^24 - 1, and dividing by that maximum makes exactly 1 reachable.
float Random::value() { return static_cast<float>(Next() >> 40) / static_cast<float>((1ull << 24) - 1); }

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace engine
