#pragma once
// Token buckets by key (an account name or an address). Bounded: when the table is full, keys
// whose buckets have refilled are forgotten; if none has, a new key is refused (fails closed)
// rather than letting a flood of fresh keys push out the ones being limited.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "account_settings.h"

namespace rf::accounts {

class RateLimiter {
 public:
  RateLimiter(RateLimit limit, size_t max_keys) : limit_(limit), max_keys_(max_keys) {}

  // Whether an event may happen now (does not spend it).
  [[nodiscard]] bool allows(const std::string& key, int64_t now_ms);
  // Spends one event; false when none was left.
  [[nodiscard]] bool spend(const std::string& key, int64_t now_ms);
  // Milliseconds until `key` may spend one event (0: now). A new key refused because the table is
  // full waits for the first tracked bucket to refill and be forgotten.
  [[nodiscard]] int64_t wait_ms(const std::string& key, int64_t now_ms) const;
  // Forgets the key (a successful login clears its failures).
  void clear(const std::string& key) { buckets_.erase(key); }
  size_t tracked() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tokens = 0;
    int64_t at_ms = 0;
  };
  double level(const Bucket& b, int64_t now_ms) const;
  void prune(int64_t now_ms);

  RateLimit limit_;
  size_t max_keys_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace rf::accounts
