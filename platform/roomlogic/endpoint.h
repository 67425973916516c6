#pragma once
// Where a relay listens.
#include <cstdint>
#include <string>

namespace rf::room {

struct Endpoint {
  std::string host;  // IPv4 address, host name, or IPv6 address (without brackets)
  uint16_t port = 0;
  std::string text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

}  // namespace rf::room
