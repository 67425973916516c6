#include "flush_pacer.h"

#include <algorithm>

namespace rf::relay {

void FlushPacer::observe(double cpu_fraction) {
  if (target_ <= 0) return;
  // Steps of a quarter (at least 1 ms) settle within a second or two; the gap between the two
  // thresholds keeps the wait from see-sawing round the target.
  const uint32_t step = std::max<uint32_t>(1, wait_ms_ / 4);
  if (cpu_fraction > target_) wait_ms_ = std::min(max_wait_ms_, wait_ms_ + step);
  else if (cpu_fraction < 0.8 * target_) wait_ms_ = wait_ms_ > step ? wait_ms_ - step : 0;
}

}  // namespace rf::relay
