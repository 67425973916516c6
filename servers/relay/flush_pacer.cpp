#include "flush_pacer.h"

#include <algorithm>

namespace rf::relay {

uint32_t next_flush_wait_ms(uint32_t wait_ms, double cpu_fraction, double target_fraction, uint32_t max_wait_ms) {
  if (target_fraction <= 0) return wait_ms;
  // Steps of a quarter (at least 1 ms) settle within a second or two; the gap between the two
  // thresholds keeps the wait from see-sawing round the target.
  const uint32_t step = std::max<uint32_t>(1, wait_ms / 4);
  if (cpu_fraction > target_fraction)
    return wait_ms >= max_wait_ms || max_wait_ms - wait_ms <= step ? max_wait_ms : wait_ms + step;
  if (cpu_fraction < 0.8 * target_fraction) return wait_ms > step ? wait_ms - step : 0;
  return wait_ms;
}

}  // namespace rf::relay
