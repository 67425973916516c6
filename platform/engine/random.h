#pragma once
// The game's seeded random generator (PCG32) with its own integer and float draws, so a seed
// gives the same run on every standard library.
#include <cstdint>

namespace rf {

class Random {
 public:
  explicit Random(uint64_t seed = 0x853c49e6748fea9bULL) { reseed(seed); }

  void reseed(uint64_t seed) {
    state_ = 0;
    next();
    state_ += seed;
    next();
  }

  uint32_t next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + kIncrement;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
  }

  // A whole number from lo to hi - 1 (upper bound excluded); lo when hi <= lo.
  int range(int lo, int hi) {
    if (hi <= lo) return lo;
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
    // Rejection sampling removes the modulo bias.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    uint32_t r;
    do {
      r = next();
    } while (r >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
  }

  // A float in [0, 1).
  float value() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

  // A float from lo to hi.
  float range_float(float lo, float hi) { return lo + (hi - lo) * value(); }

  // The whole generator state (for state digests): equal states draw equal sequences.
  uint64_t state() const { return state_; }

 private:
  static constexpr uint64_t kIncrement = 1442695040888963407ULL;
  uint64_t state_ = 0;
};

}  // namespace rf
