#include "local_link.h"

#include <deque>

#include "relay_core.h"

namespace rf::room {
namespace {

constexpr PeerId kLocalPeer = 1;

}  // namespace

relay::RelayLimits default_offline_limits() {
  relay::RelayLimits limits;
  limits.max_rooms = 1;
  limits.max_messages_per_second = 100000;
  limits.message_burst = 200000;
  limits.max_bytes_per_second = 64u << 20;
  limits.max_message_bytes = 1u << 20;
  limits.random_seed = 1;
  // Nobody else joins a local room: the join rates guard a public relay's queues, not this one.
  limits.joins_per_second = limits.joins_per_second_per_address = 100000;
  limits.join_burst = limits.join_burst_per_address = 200000;
  limits.messages_per_second_per_address = 100000;
  limits.message_burst_per_address = 200000;
  return limits;
}

struct LocalLink::Impl final : relay::RelayOutput {
  Impl(const relay::RelayLimits& limits, SharedCallTable calls, MillisecondClock clock)
      : now_ms(std::move(clock)), core(limits, std::move(calls), *this, stats, log) {}

  MillisecondClock now_ms;
  relay::RelayStats stats;
  relay::RelayLog log{nullptr};
  // Built from stats and log, so it must stay declared after them: members are constructed in
  // declaration order.
  relay::RelayCore core;
  std::deque<TransportEvent> pending;
  bool connected = false;

  void send(PeerId, ByteView frame, Delivery) override {
    TransportEvent e;
    e.type = TransportEvent::Type::Packet;
    // Copied because the view owns no bytes and the event is read later, in poll.
    e.bytes.assign(frame.begin(), frame.end());
    pending.push_back(std::move(e));
  }
  void close(PeerId, DisconnectCause cause) override {
    connected = false;
    pending.push_back({TransportEvent::Type::Disconnected, {}, cause});
  }
};

LocalLink::LocalLink(const relay::RelayLimits& limits, SharedCallTable calls, MillisecondClock now_ms)
    : impl_(std::make_unique<Impl>(limits, std::move(calls), std::move(now_ms))) {}
LocalLink::~LocalLink() = default;

bool LocalLink::connect(const Endpoint&, DisconnectCause& failure) {
  failure = DisconnectCause::None;
  impl_->connected = true;
  impl_->core.on_connect(kLocalPeer, impl_->now_ms(), "local");
  impl_->pending.push_back({TransportEvent::Type::Connected, {}, DisconnectCause::None});
  return true;
}

void LocalLink::send(ByteView packet, Delivery) {
  // Answers the core gives during this call wait in pending, so sending does not hand events back
  // to the caller directly.
  if (impl_->connected) impl_->core.on_packet(kLocalPeer, packet, impl_->now_ms());
}

void LocalLink::poll(std::vector<TransportEvent>& out) {
  // Runs even when disconnected, so packets queued before the end are still delivered.
  while (!impl_->pending.empty()) {
    out.push_back(std::move(impl_->pending.front()));
    impl_->pending.pop_front();
  }
}

void LocalLink::disconnect() {
  // After the core has closed the link this does nothing, since close has already queued the
  // Disconnected event.
  if (!impl_->connected) return;
  impl_->connected = false;
  impl_->core.on_disconnect(kLocalPeer);
  impl_->pending.push_back({TransportEvent::Type::Disconnected, {}, DisconnectCause::DisconnectByClientLogic});
}

}  // namespace rf::room
