#pragma once
// How long outgoing frames wait to share a packet. Packets, not messages, are what cost the relay
// (a system call and a trip through the network stack each), so under load it pays to bundle more;
// when idle, waiting only adds latency. The wait therefore follows the relay's own CPU use: it grows
// while the service thread is busier than the target and shrinks when it is well below, between 0
// and the configured maximum. A target of 0 keeps the maximum wait all the time.
#include <cstdint>

namespace rf::relay {

// The control law, one interval at a time: the wait after an interval at `cpu_fraction` (1.0: one
// core, all the time) when it was `wait_ms`. Above the target it grows by a quarter (at least 1 ms)
// up to `max_wait_ms`; below 0.8 × the target it shrinks by a quarter (at least 1 ms) down to 0; in
// between it holds. A target of 0 or less leaves the wait as it is.
uint32_t next_flush_wait_ms(uint32_t wait_ms, double cpu_fraction, double target_fraction, uint32_t max_wait_ms);

class FlushPacer {
 public:
  FlushPacer(uint32_t max_wait_ms, uint32_t target_cpu_pct)
      : max_wait_ms_(max_wait_ms), target_(target_cpu_pct / 100.0), wait_ms_(target_cpu_pct == 0 ? max_wait_ms : 0) {}

  uint32_t wait_ms() const { return wait_ms_; }
  // The service thread's CPU use over the last interval (1.0: one core, all the time).
  void observe(double cpu_fraction) { wait_ms_ = next_flush_wait_ms(wait_ms_, cpu_fraction, target_, max_wait_ms_); }

 private:
  uint32_t max_wait_ms_;
  double target_;
  uint32_t wait_ms_;
};

}  // namespace rf::relay
