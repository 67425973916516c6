#pragma once
// Where a relay listens.
#include <cstdint>
#include <string>

namespace rf::room {

struct Endpoint {
  std::string host;  // IPv4 address or host name
  uint16_t port = 0;
  std::string text() const { return host + ":" + std::to_string(port); }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

}  // namespace rf::room
