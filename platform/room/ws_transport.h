#pragma once
// ClientTransport over WebSocket (ws://HOST:PORT): one binary message per packet of frames, both ways.
// The desktop build speaks it through Boost.Beast on a small io_context of its own, run only from
// poll() and flush() on the caller's thread; the browser build through the browser's WebSocket
// (platform/web/ws_transport_web.cpp). Neither library shows in this header.
//
// A stream is reliable and ordered, so both kinds of delivery share it. What this side holds back:
// while the socket is busy, unreliable packets wait up to max_stream_backlog_bytes, the oldest going
// first (newest wins); reliable ones up to max_send_backlog_bytes, beyond which the relay is taken to
// have stopped reading and the connection ends with SendQueueFull.
//
// The relay names why it closed a connection in the close frame's code (ws_close_code.h); a
// connection that ends without a close frame reads as DisconnectByServerReasonUnknown.
#include <memory>

#include "transport.h"
#include "ws_close_code.h"

namespace rf::room {

class WsClientTransport final : public ClientTransport {
 public:
  explicit WsClientTransport(TransportSettings settings = {});
  ~WsClientTransport() override;

  // `relay` is taken as ws://HOST:PORT whatever its scheme says.
  [[nodiscard]] bool connect(const Endpoint& relay, DisconnectCause& failure) override;
  void send(ByteView packet, Delivery delivery) override;
  void flush() override;
  void poll(std::vector<TransportEvent>& out) override;
  void disconnect() override;
  void set_peer_timeout_ms(uint32_t timeout_ms) override;
  TransportStats stats() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rf::room
