#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace rf::accounts {

double RateLimiter::level(const Bucket& b, int64_t now_ms) const {
  // A clock that steps back counts as no time passed, and a zero refill_ms is treated as 1 to
  // avoid dividing by zero. With refill_ms 1000, 0.5 tokens become 3.0 after 2500 ms, unless burst
  // is lower.
  const double refilled = double(std::max<int64_t>(0, now_ms - b.at_ms)) / double(std::max<uint32_t>(1, limit_.refill_ms));
  return std::min<double>(limit_.burst, b.tokens + refilled);
}

bool RateLimiter::allows(const std::string& key, int64_t now_ms) {
  const auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= max_keys_) prune(now_ms);
    return buckets_.size() < max_keys_ && limit_.burst >= 1;
  }
  return level(it->second, now_ms) >= 1;
}

bool RateLimiter::spend(const std::string& key, int64_t now_ms) {
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= max_keys_) prune(now_ms);
    if (buckets_.size() >= max_keys_) return false;
    it = buckets_.emplace(key, Bucket{double(limit_.burst), now_ms}).first;
  }
  Bucket& b = it->second;
  b.tokens = level(b, now_ms);
  b.at_ms = now_ms;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

int64_t RateLimiter::wait_ms(const std::string& key, int64_t now_ms) const {
  const double refill = double(std::max<uint32_t>(1, limit_.refill_ms));
  const auto it = buckets_.find(key);
  if (it != buckets_.end()) return int64_t(std::ceil(std::max(0.0, 1.0 - level(it->second, now_ms)) * refill));
  if (buckets_.size() < max_keys_ || limit_.burst < 1) return 0;
  double soonest = double(limit_.burst) * refill;
  for (const auto& [k, b] : buckets_) soonest = std::min(soonest, (double(limit_.burst) - level(b, now_ms)) * refill);
  return int64_t(std::ceil(std::max(0.0, soonest)));
}

void RateLimiter::prune(int64_t now_ms) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    // A full bucket holds the same tokens as a fresh one, so forgetting it changes no later
    // answer.
    if (level(it->second, now_ms) >= limit_.burst)
      it = buckets_.erase(it);
    else
      ++it;
  }
}

}  // namespace rf::accounts
