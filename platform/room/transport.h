#pragma once
// The client's link to a relay: packets in and out, and the connection's life. Implemented over ENet
// (EnetClientTransport), over WebSocket (WsClientTransport) and in-process for offline mode (LocalLink).
#include <cstdint>
#include <memory>
#include <vector>

#include "disconnect_cause.h"
#include "endpoint.h"
#include "wire_types.h"

namespace rf::room {

struct TransportEvent {
  enum class Type : uint8_t { Connected, Packet, Disconnected };
  Type type = Type::Packet;
  std::vector<uint8_t> bytes;                         // Packet: one packet of frames
  DisconnectCause cause = DisconnectCause::None;      // Disconnected
};

struct TransportSettings {
  uint32_t connect_timeout_ms = 5000;      // no answer by then: the attempt fails
  uint32_t peer_timeout_ms = 5000;         // the relay silent this long: the connection is lost
  // Keep-alive probe while nothing reliable is acknowledged (streams do not count); the relay uses
  // the same default. At most half the peer timeout, so that a lost probe is resent in time.
  uint32_t ping_interval_ms = 2000;
  uint32_t max_packet_bytes = 1u << 20;    // largest packet accepted from the relay
  uint32_t max_waiting_bytes = 4u << 20;   // undelivered incoming data the transport may buffer
  uint32_t token_retry_ms = 250;           // the relay's connect token is asked for again after this
  // Stream transports (WebSocket), where nothing is dropped unless this side drops it. Reliable data
  // waiting for the socket beyond this ends the connection (SendQueueFull): the relay stopped reading.
  uint32_t max_send_backlog_bytes = 1u << 20;
  // Unreliable packets waiting behind a busy socket beyond this: the oldest go, the newest win.
  uint32_t max_stream_backlog_bytes = 8u << 10;
};

// What the transport has measured of its connection; zero where it measures nothing (offline).
struct TransportStats {
  uint32_t round_trip_ms = 0;           // smoothed round trip to the relay
  uint32_t round_trip_variance_ms = 0;  // its mean deviation
  double packet_loss = 0;               // share of reliable packets sent again, recently
  uint64_t bytes_in = 0, bytes_out = 0;      // datagram bytes since the connection began, headers included
  uint64_t packets_in = 0, packets_out = 0;
};

class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  // Starts connecting. False when not even the attempt can start (then `failure` says why and no
  // event follows); otherwise a Connected or Disconnected event follows from poll().
  [[nodiscard]] virtual bool connect(const Endpoint& relay, DisconnectCause& failure) = 0;
  // Queues one packet; dropped silently when not connected.
  virtual void send(ByteView packet, Delivery delivery) = 0;
  // Sends what is queued now rather than at the next poll.
  virtual void flush() = 0;
  // Pumps the transport (acknowledgements and keep-alives included) and appends what happened.
  virtual void poll(std::vector<TransportEvent>& out) = 0;
  // Starts a graceful close; a Disconnected(DisconnectByClientLogic) event follows.
  virtual void disconnect() = 0;
  // How long a silent relay is tolerated (raised while the application is in the background).
  virtual void set_peer_timeout_ms(uint32_t timeout_ms) = 0;
  virtual TransportStats stats() const { return {}; }
};

}  // namespace rf::room
