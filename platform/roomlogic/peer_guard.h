#pragma once
// What one client may send: message and byte rates, and how many bad packets it may send before it
// is disconnected.
#include <cstdint>

#include "relay_limits.h"
#include "token_bucket.h"

namespace rf::relay {

class PeerGuard {
 public:
  PeerGuard(const RelayLimits& limits, uint64_t now_ms);

  [[nodiscard]] bool take_packet(uint32_t bytes, uint64_t now_ms) { return bytes_.take(bytes, now_ms); }
  [[nodiscard]] bool take_message(uint64_t now_ms) { return messages_.take(1, now_ms); }
  // One join or create request; false when the client asks too often.
  [[nodiscard]] bool take_join(uint64_t now_ms) { return joins_.take(1, now_ms); }
  // Records one malformed or oversized packet; true when the client has now passed its allowance.
  [[nodiscard]] bool strike(uint64_t now_ms);

 private:
  TokenBucket messages_;
  TokenBucket bytes_;
  TokenBucket joins_;
  uint32_t limit_;
  uint32_t window_ms_;
  uint32_t strikes_ = 0;
  uint64_t window_start_ms_;
};

}  // namespace rf::relay
