#pragma once
// The fan-out flood drill of ringfire-relay-attack: many clients from a few addresses, each inside
// the per-client message rate, stream transforms into full rooms so that every message is copied to
// every other member; meanwhile an honest pair in a room of its own streams timestamped state
// updates, and the drill prints their one-way delay (p50/p99), how many of them were lost and
// whether either was disconnected.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rf::bench {

struct FanoutOptions {
  uint32_t addresses = 32;          // flooding source addresses (each on its own /24)
  uint32_t peers_per_address = 16;  // clients per address
  uint32_t rate = 1000;             // transforms per flooding client per second
  uint32_t room_size = 16;          // flooding clients per room
  uint32_t bundle = 10;             // transforms per datagram
  uint32_t threads = 4;             // flooding threads
  double seconds = 15;              // flood length
};

// The settings the drill's relay needs on top of the defaults: its metrics page, and connects fast
// enough that the flood is in place within a few seconds (every client stays inside its per-address
// share of slots).
std::vector<std::string> fanout_relay_args(const FanoutOptions& o, uint16_t metrics_port);

struct FanoutResult {
  bool ran = false;             // the flood and the pair were in place
  uint32_t flood_joined = 0;
  uint32_t flood_gone = 0;      // flooding clients the relay disconnected
  double flood_sent_per_s = 0;
  uint64_t honest_sent = 0, honest_received = 0;
  uint32_t honest_disconnects = 0;
  double p50_ms = -1, p99_ms = -1, max_ms = -1;
  double window_s = 0;
};

// Runs the drill against the relay at 127.0.0.1:port. A metrics port and the relay's pid (either
// may be 0: not read) add the relay's own counters and CPU to what is printed when `print` is set.
FanoutResult run_fanout(const FanoutOptions& o, uint16_t port, uint16_t metrics_port, pid_t relay_pid, bool print);

}  // namespace rf::bench
