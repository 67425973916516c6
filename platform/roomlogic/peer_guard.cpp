/*
 * Builds a client's rate buckets from the relay's limits and counts its bad packets in time
 * windows, each opened by a strike once the last has run out.
 */
#include "peer_guard.h"

namespace rf::relay {

PeerGuard::PeerGuard(const RelayLimits& limits, uint64_t now_ms)
    : messages_(limits.max_messages_per_second, limits.message_burst),
      bytes_(limits.max_bytes_per_second, 2.0 * limits.max_bytes_per_second),
      joins_(limits.joins_per_second, limits.join_burst),
      limit_(limits.bad_packet_limit),
      window_ms_(limits.bad_packet_window_ms),
      window_start_ms_(now_ms) {}

bool PeerGuard::strike(uint64_t now_ms) {
  if (now_ms - window_start_ms_ >= window_ms_) {
    window_start_ms_ = now_ms;
    strikes_ = 0;
  }
  ++strikes_;
  // With a limit of 3, the fourth strike in one window returns true.
  return strikes_ > limit_;
}

}  // namespace rf::relay
