#pragma once
// One direction of a simulated link: datagrams go in with the time they arrived and come out when
// the link's conditions (delay, jitter, loss, bursts, duplicates, reordering, bandwidth, outages)
// say they are due. Seeded and clock-free: the caller passes the time, so it runs without sockets.
#include <cstdint>
#include <optional>
#include <queue>
#include <span>
#include <vector>

#include "link_conditions.h"

namespace rf::netsim {

// A small seeded generator (splitmix64): the same seed gives the same run on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  bool chance(double p) { return p > 0 && uniform() < p; }

 private:
  uint64_t state_;
};

struct DirectionStats {
  uint64_t received = 0, received_bytes = 0;    // offered to the line
  uint64_t delivered = 0, delivered_bytes = 0;  // handed out (duplicates included)
  uint64_t lost_random = 0, lost_burst = 0, lost_outage = 0;
  uint64_t dropped_queue = 0;  // over the packet or byte cap
  uint64_t duplicated = 0, reordered = 0;
  uint64_t held_peak = 0;  // most datagrams held at once
};

class DelayLine {
 public:
  DelayLine(LinkConditions conditions, uint64_t seed);

  // A datagram arrived at `now_us` (microseconds since the link started).
  void offer(uint64_t now_us, std::span<const uint8_t> datagram);
  // The next datagram due by `now_us`, in delivery order; false when none is due.
  bool pop_due(uint64_t now_us, std::vector<uint8_t>& out);
  // When the next datagram falls due; none while nothing is held.
  std::optional<uint64_t> next_due_us() const;

  size_t held() const { return queue_.size(); }
  uint64_t held_bytes() const { return held_bytes_; }
  const DirectionStats& stats() const { return stats_; }
  const LinkConditions& conditions() const { return conditions_; }
  // Everything held is dropped (the client behind it went away); counted as queue drops.
  void clear();

 private:
  struct Entry {
    uint64_t due_us;
    uint64_t seq;  // ties keep arrival order
    std::vector<uint8_t> bytes;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const { return a.due_us != b.due_us ? a.due_us > b.due_us : a.seq > b.seq; }
  };
  bool lost(uint64_t now_us);
  uint64_t delay_us();
  void schedule(uint64_t due_us, std::span<const uint8_t> datagram);

  LinkConditions conditions_;
  Rng rng_;
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
  uint64_t held_bytes_ = 0;
  uint64_t seq_ = 0;
  uint64_t link_free_us_ = 0;  // when the bandwidth cap lets the next datagram onto the wire
  uint64_t last_due_us_ = 0;   // in-order delivery: no datagram overtakes an earlier one
  bool bad_state_ = false;     // the bursty model's state
  DirectionStats stats_;
};

}  // namespace rf::netsim
