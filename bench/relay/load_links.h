#pragma once
// How one load thread's clients reach the relay: a link per client, all served by one transport
// object: an ENet host, or an io_context of WebSocket streams. The load worker's schedule, joins and
// timing are the same over both; only these calls differ.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "endpoint.h"
#include "wire_types.h"

namespace rf::bench {

enum class LoadTransport : uint8_t { Enet, WebSocket };

struct LinkEvent {
  enum class Type : uint8_t { Connected, Packet, Closed };
  Type type = Type::Packet;
  size_t client = 0;
  room::ByteView bytes;  // Packet: valid during the handler only
};
using LinkHandler = std::function<void(const LinkEvent&)>;

class LoadLinks {
 public:
  virtual ~LoadLinks() = default;
  // What the transport must learn of each node before the first connect (ENet: the relay's connect
  // token for this thread's socket). False: no client can connect.
  [[nodiscard]] virtual bool prepare(const std::vector<room::Endpoint>& nodes, std::chrono::milliseconds timeout) = 0;
  // Starts connecting `client` to `node`; Connected or Closed follows from service(). False: it could
  // not even start.
  [[nodiscard]] virtual bool open(size_t client, const room::Endpoint& node) = 0;
  // Drops the client's link now; nothing more is reported for it.
  virtual void abandon(size_t client) = 0;
  virtual void send(size_t client, room::ByteView bytes, bool reliable) = 0;
  // Sends what is queued now.
  virtual void flush() = 0;
  // Waits up to `timeout_ms` for something to happen and reports everything that has.
  virtual void service(uint32_t timeout_ms, const LinkHandler& handler) = 0;
};

// `clients` links at most; null when the transport cannot be set up.
std::unique_ptr<LoadLinks> make_enet_links(size_t clients, uint32_t ping_interval_ms);
std::unique_ptr<LoadLinks> make_ws_links(size_t clients);

}  // namespace rf::bench
