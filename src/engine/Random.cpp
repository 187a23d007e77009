/*
 * Steps one 64-bit state and scrambles it to 32 bits, so a seed fixes the whole sequence of draws.
 */
#include "engine/Random.h"

namespace eng {

void Random::Seed(uint64_t seed) {
  seed_ = seed;
  state_ = 0;
  Next();
  state_ += seed;
  Next();
}

uint32_t Random::Next() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

float Random::Range(float a, float b) {
  const double u = static_cast<double>(Next()) / 4294967295.0;  // [0, 1], both ends reachable
  return static_cast<float>(a + (static_cast<double>(b) - a) * u);
}

int Random::Range(int a, int b) {
  // An empty range returns before drawing, so it does not advance the sequence.
  if (b <= a) return a;
  // Widening first keeps spans beyond int from overflowing.
  const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
  return static_cast<int>(a + static_cast<int64_t>(Next() % span));
}

}  // namespace eng
