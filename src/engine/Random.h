#pragma once
#include <cstdint>

namespace eng {

// One seeded generator per scene so that a run replays exactly. PCG32: small, fast, and the
// same numbers on every compiler (the standard distributions are not portable).
class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t Next();
  // Uniform float in [a, b], both ends included.
  float Range(float a, float b);
  // Uniform integer in [a, b): b excluded; returns a when b <= a.
  int Range(int a, int b);
  uint64_t seed() const { return seed_; }

 private:
  uint64_t state_ = 0;
  uint64_t seed_ = 0;
};

}  // namespace eng
