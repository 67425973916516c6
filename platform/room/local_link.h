#pragma once
// ClientTransport for offline mode: the relay's own room logic, run in-process for one local player.
// Everything is synchronous: what the room logic answers to a packet is available from the very next
// poll, without any waiting, so "create the room" has joined it by the time the call returns.
// Time comes from the caller (the engine's frame clock in the game): the room logic's rate limits
// then depend on simulated time only, never on how fast the machine runs the frames.
#include <cstdint>
#include <functional>
#include <memory>

#include "relay_limits.h"
#include "remote_calls.h"
#include "transport.h"

namespace rf::room {

// Milliseconds on a monotonic clock.
using MillisecondClock = std::function<uint64_t()>;

// The local room logic's limits: the same protection as online, sized for one player.
relay::RelayLimits default_offline_limits();

class LocalLink final : public ClientTransport {
 public:
  // `calls`: the remote calls the local room allows (null: none).
  LocalLink(const relay::RelayLimits& limits, SharedCallTable calls, MillisecondClock now_ms);
  ~LocalLink() override;

  [[nodiscard]] bool connect(const Endpoint& relay, DisconnectCause& failure) override;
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
