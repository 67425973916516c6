#pragma once
// Who may take a connection slot. A connect must carry a token the relay handed to the same address
// and port in the current or previous time window (a keyed hash: the relay keeps no state per
// request, so spoofed connects cost it one hash each), and each source address may start only so
// many connects a second. Several relay nodes given the same secret accept each other's tokens.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "token_bucket.h"

namespace rf::relay {

struct GateSettings {
  std::string secret_hex;                 // 32 hex digits; empty: a random secret drawn at start
  uint32_t token_window_s = 10;           // a token is good for this window and the next
  uint32_t connects_per_second = 5;       // connects one source address may start, sustained ...
  uint32_t connect_burst = 10;            // ... and at once
  uint32_t max_tracked_addresses = 65536; // source addresses whose connect rate is tracked
};

enum class TokenCheck { Valid, Invalid, Expired };

class ConnectGate {
 public:
  // False (and `error` set) when the given secret is not 32 hex digits.
  [[nodiscard]] bool configure(const GateSettings& settings, std::string& error);

  // The token for a source address (IPv4 in network order as ENet keeps it) and port.
  uint32_t mint(uint32_t host, uint16_t port, uint64_t now_ms) const;
  TokenCheck check(uint32_t host, uint16_t port, uint32_t token, uint64_t now_ms) const;
  // Takes one connect from the address's allowance; false when it has none left.
  [[nodiscard]] bool admit(uint32_t host, uint64_t now_ms);
  size_t tracked_addresses() const { return rates_.size(); }

 private:
  uint32_t hash(uint32_t host, uint16_t port, uint64_t window) const;
  uint64_t window_of(uint64_t now_ms) const { return now_ms / (1000ull * settings_.token_window_s); }
  void prune(uint64_t now_ms);

  struct Rate {
    TokenBucket bucket;
    uint64_t last_ms = 0;
  };

  GateSettings settings_;
  std::array<uint8_t, 16> key_{};
  std::unordered_map<uint32_t, Rate> rates_;
};

// Parses a 32-hex-digit secret; false when malformed.
[[nodiscard]] bool parse_secret(const std::string& hex, std::array<uint8_t, 16>& out);

}  // namespace rf::relay
