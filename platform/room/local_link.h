#pragma once
// ClientTransport for offline mode: the relay's own room logic, run in-process for one local player.
// Everything is synchronous: what the room logic answers to a packet is available from the very next
// poll, without any waiting, so "create the room" has joined it by the time the call returns.
#include <deque>
#include <memory>

#include "transport.h"

namespace rf::room {

class LocalLink final : public ClientTransport {
 public:
  LocalLink();
  ~LocalLink() override;

  bool connect(const Endpoint& relay, DisconnectCause& failure) override;
  void send(ByteView packet, Delivery delivery) override;
  void flush() override {}
  void poll(std::vector<TransportEvent>& out) override;
  void disconnect() override;
  void set_peer_timeout_ms(uint32_t) override {}

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rf::room
