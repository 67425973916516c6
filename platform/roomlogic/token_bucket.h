#pragma once
// A rate limit: `rate` units per second sustained, up to `burst` at once.
#include <cstdint>

namespace rf::relay {

class TokenBucket {
 public:
  TokenBucket(double rate_per_second, double burst) : rate_(rate_per_second), burst_(burst), tokens_(burst) {}

  // Takes `amount` units at time `now_ms` (monotonic); false, and nothing taken, when not enough are left.
  [[nodiscard]] bool take(double amount, uint64_t now_ms) {
    refill(now_ms);
    if (tokens_ < amount) return false;
    tokens_ -= amount;
    return true;
  }

 private:
  void refill(uint64_t now_ms) {
    if (now_ms > last_ms_) {
      tokens_ += rate_ * double(now_ms - last_ms_) / 1000.0;
      if (tokens_ > burst_) tokens_ = burst_;
    }
    last_ms_ = now_ms;
  }

  double rate_;
  double burst_;
  double tokens_;
  uint64_t last_ms_ = 0;
};

}  // namespace rf::relay
