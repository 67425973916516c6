#pragma once
// ClientTransport over ENet (UDP): channel 0 reliable, channel 1 unreliable. ENet stays out of this
// header so that the game never sees it.
#include <memory>

#include "transport.h"

namespace rf::room {

class EnetClientTransport final : public ClientTransport {
 public:
  explicit EnetClientTransport(TransportSettings settings = {});
  ~EnetClientTransport() override;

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
