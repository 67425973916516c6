#pragma once
// Milliseconds on the steady clock: the time base of the transports' and the relay's timers.
#include <chrono>
#include <cstdint>

namespace rf::room {

inline uint64_t steady_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace rf::room
