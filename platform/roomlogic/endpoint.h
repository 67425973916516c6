#pragma once
// Where a relay listens, and over which transport it is reached.
#include <cstdint>
#include <string>

namespace rf::room {

enum class EndpointScheme : uint8_t {
  Enet,       // UDP (HOST:PORT or enet://HOST:PORT): the desktop client's default
  WebSocket,  // ws://HOST:PORT: the only transport a browser has; the desktop client speaks it too
};

struct Endpoint {
  std::string host;  // IPv4 address, host name, or IPv6 address (without brackets)
  uint16_t port = 0;
  EndpointScheme scheme = EndpointScheme::Enet;
  std::string text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(scheme == EndpointScheme::WebSocket ? "ws://" : "") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
  }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

}  // namespace rf::room
