#pragma once
// Settings of a relay that is one node of a region (see RegionNode); without `redis` it is a
// single relay and none of these apply.
#include <cstdint>
#include <string>

namespace rf::relay {

struct RegionSettings {
  std::string redis;           // HOST:PORT of the directory; empty: a single relay, no region
  std::string region = "default";
  std::string public_address;  // HOST:PORT clients reach this node at; empty: bind:port
  std::string secret_hex;      // 32 hex digits shared by the region's nodes (from a file)
  uint32_t node_ttl_ms = 3000;      // a dead node's records leave the directory within this
  uint32_t refresh_ms = 500;        // heartbeat, and how old the view of the other nodes may be
  uint32_t redis_timeout_ms = 200;  // any one directory call
  uint32_t ticket_ttl_ms = 10000;   // a hand-over ticket is good this long
  uint32_t hand_over_margin = 16;   // another node gets a new room only with this many fewer players ...
  uint32_t hand_over_margin_pct = 25;  // ... and this share of this node's load fewer (views are stale)
  uint32_t max_used_tickets = 100000;  // redeemed tickets remembered until they expire
  uint32_t max_directory_queue = 4096;
};

}  // namespace rf::relay
