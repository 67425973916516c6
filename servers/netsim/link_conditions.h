#pragma once
// What one direction of a simulated link does to the datagrams that cross it, and the table of
// named settings ("delay-ms", "loss", ...) through which the command line and per-port overrides
// set them. No sockets here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rf::netsim {

// A window in which the link carries nothing: from `at_us` for `for_us`, repeated every `every_us`
// (0: once). Times count from the link's start.
struct Outage {
  uint64_t at_us = 0;
  uint64_t for_us = 0;
  uint64_t every_us = 0;
  bool covers(uint64_t t_us) const;
  friend bool operator==(const Outage&, const Outage&) = default;
};

struct LinkConditions {
  uint32_t delay_ms = 0;      // base one-way delay
  uint32_t jitter_ms = 0;     // each datagram's delay drawn uniformly from delay ± jitter; order is kept
  double loss = 0;            // independent loss probability per datagram
  double burst_loss = 0;      // long-run loss fraction of the bursty (Gilbert-Elliott) model
  double burst_len = 4;       // mean length of a burst, in datagrams
  double duplicate = 0;       // probability that a datagram is delivered twice
  double reorder = 0;         // probability that a datagram is held back and overtaken
  uint32_t reorder_ms = 30;   // how long a reordered datagram is held back
  uint64_t bandwidth = 0;     // bytes per second through the link; 0: unlimited
  std::vector<Outage> outages;
  uint32_t queue_packets = 4096;      // datagrams held at once; beyond, new ones are dropped
  uint64_t queue_bytes = 4u << 20;    // bytes held at once
};

// Where a setting applies: both directions, or one.
enum class Scope { Both, Up, Down };

struct ConditionKey {
  const char* name;
  const char* help;
  const char* value_name;
};
// Every setting of LinkConditions by its command-line name.
const std::vector<ConditionKey>& condition_keys();

// Sets one named setting from its text; false with `error` set for an unknown name or a bad value.
// "outage" appends a window ("AT+FOR" or "AT+FOR/EVERY", seconds); every other name replaces.
[[nodiscard]] bool apply_condition(LinkConditions& c, std::string_view name, std::string_view value, std::string& error);

// Splits "up-delay-ms" into (Up, "delay-ms"); a name without a prefix applies to both directions.
Scope split_scope(std::string_view& name);

// One line per direction for logs: "delay 75±15 ms, loss 2%, ...".
std::string describe(const LinkConditions& c);

}  // namespace rf::netsim
