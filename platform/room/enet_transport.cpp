#include "enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>

#include "connect_token_fetch.h"
#include "steady_ms.h"

namespace rf::room {
namespace {

// A relay that does not confirm a goodbye within this time is dropped anyway.
constexpr uint64_t kGoodbyeWaitMs = 1000;
// Bounds one poll, so that a flooding relay cannot keep the caller in the loop forever.
constexpr int kMaxEventsPerPoll = 10000;

}  // namespace

struct EnetClientTransport::Impl {
  TransportSettings settings;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  // True from ENet's connect event until finish or drop; sending and peer tuning depend on it.
  bool connected = false;
  bool goodbye_requested = false;
  // Before the connect: the relay's token for this socket (see ConnectTokenFetch).
  ConnectTokenFetch token;
  bool fetching_token = false;
  ENetAddress relay{};
  // Taken when the token fetch begins, so the fetch and the transport connect share one
  // connect_timeout_ms.
  uint64_t connect_started_ms = 0;
  uint64_t goodbye_since_ms = 0;

  ~Impl() { drop(); }

  // Never more than half the peer timeout (a backgrounded app may lower neither).
  uint32_t ping_interval() const {
    // A ping interval of 1000 with a peer timeout of 1200 gives 600. The floor of 100 wins when
    // half the timeout is smaller.
    return std::max<uint32_t>(100, std::min(settings.ping_interval_ms, settings.peer_timeout_ms / 2));
  }

  // Silent teardown for the destructor: the relay is not told and no event is queued. The peer's
  // memory belongs to the host, so the peer is reset before the host is destroyed.
  void drop() {
    if (peer) enet_peer_reset(peer);
    if (host) enet_host_destroy(host);
    peer = nullptr;
    host = nullptr;
    connected = false;
    fetching_token = false;
  }

  // The token is in: the transport connect carries it in its user data.
  bool start_connect() {
    fetching_token = false;
    peer = enet_host_connect(host, &relay, kChannelCount, token.token());
    if (!peer) return false;
    const uint64_t spent = steady_ms() - connect_started_ms;
    // With a 5000 ms limit and 1200 ms spent on the token, 3800 ms remain. Spent time at or past
    // the limit gives 1, because ENet reads a timeout of 0 as a request for its default.
    const uint32_t left = spent >= settings.connect_timeout_ms ? 1 : settings.connect_timeout_ms - uint32_t(spent);
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, left, left);
    return true;
  }

  // While fetching the token ENet must not read the socket (it would swallow the reply).
  void poll_token(std::vector<TransportEvent>& out) {
    const uint64_t now = steady_ms();
    if (token.poll(now)) {
      if (!start_connect()) finish(out, DisconnectCause::ExceptionOnConnect);
    } else if (now - connect_started_ms >= settings.connect_timeout_ms) {
      finish(out, DisconnectCause::ExceptionOnConnect);
    }
  }

  // The order of the tests matters: a goodbye we asked for is reported as ours whatever number
  // came with it, and an end before the connect event counts as a failed connect. ENet reports a
  // lost peer with data 0, which is why zero maps to a timeout.
  DisconnectCause cause_of(uint32_t data) const {
    if (goodbye_requested) return DisconnectCause::DisconnectByClientLogic;
    if (!connected) return DisconnectCause::ExceptionOnConnect;
    if (data != 0) return disconnect_cause_from_number(data);
    return DisconnectCause::ClientTimeout;
  }

  // Destroys the host, so a caller's loop must test host again before servicing it.
  // goodbye_requested is left as it is; the next successful connect clears it.
  void finish(std::vector<TransportEvent>& out, DisconnectCause cause) {
    peer = nullptr;  // ENet has already reset it
    if (host) enet_host_destroy(host);
    host = nullptr;
    connected = false;
    fetching_token = false;
    TransportEvent e;
    e.type = TransportEvent::Type::Disconnected;
    e.cause = cause;
    out.push_back(std::move(e));
  }

  void on_event(const ENetEvent& event, std::vector<TransportEvent>& out) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        connected = true;
        // Replaces the limit that start_connect derived from the remaining connect time.
        enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, settings.peer_timeout_ms / 2, settings.peer_timeout_ms);
        enet_peer_ping_interval(peer, ping_interval());
        // Our latest-wins streams must not be dropped by ENet's round-trip heuristic.
        enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION,
                                     0);
        out.push_back({TransportEvent::Type::Connected, {}, DisconnectCause::None});
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        TransportEvent e;
        e.type = TransportEvent::Type::Packet;
        e.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        // A received packet belongs to the receiver, so it is freed here, after its bytes have
        // been copied into the event.
        enet_packet_destroy(event.packet);
        out.push_back(std::move(e));
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: finish(out, cause_of(event.data)); break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
};

EnetClientTransport::EnetClientTransport(TransportSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}

EnetClientTransport::~EnetClientTransport() = default;

bool EnetClientTransport::connect(const Endpoint& relay, DisconnectCause& failure) {
  // Set up front so that each early return below reports a cause; it is cleared at the end on
  // success.
  failure = DisconnectCause::ExceptionOnConnect;
  if (impl_->host || enet_initialize() != 0) return false;
  ENetAddress address{};
  if (relay.port == 0 || enet_address_set_host(&address, relay.host.c_str()) != 0) return false;
  address.port = relay.port;
  // No listening address, one peer slot for the relay, and no bandwidth limits (the zeros).
  impl_->host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!impl_->host) return false;
  impl_->host->maximumPacketSize = impl_->settings.max_packet_bytes;
  impl_->host->maximumWaitingData = impl_->settings.max_waiting_bytes;
  // First the relay's connect token (it gives slots only to connects that carry one); poll() goes on.
  impl_->relay = address;
  impl_->connect_started_ms = steady_ms();
  impl_->fetching_token = true;
  impl_->token.start(impl_->host, address, impl_->connect_started_ms, impl_->settings.token_retry_ms);
  impl_->goodbye_requested = false;
  failure = DisconnectCause::None;
  return true;
}

void EnetClientTransport::send(ByteView packet, Delivery delivery) {
  // Packets offered before the connection stands or after a goodbye are dropped without notice.
  if (!impl_->connected || impl_->goodbye_requested || packet.empty()) return;
  const bool reliable = delivery == Delivery::Reliable;
  ENetPacket* p = enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // ENet takes ownership of the packet only when the send succeeds; after a failure it is still
  // ours to free.
  if (p && enet_peer_send(impl_->peer, channel_of(delivery), p) != 0)
    enet_packet_destroy(p);
}

void EnetClientTransport::flush() {
  if (impl_->host) enet_host_flush(impl_->host);
}

void EnetClientTransport::poll(std::vector<TransportEvent>& out) {
  // When the token arrives in this step, fetching_token is cleared and the loop below services the
  // new connect in the same poll.
  if (impl_->host && impl_->fetching_token && !impl_->goodbye_requested) impl_->poll_token(out);
  ENetEvent event;
  for (int i = 0; i < kMaxEventsPerPoll && impl_->host && !impl_->fetching_token; ++i) {
    const int rc = enet_host_service(impl_->host, &event, 0);
    // The failed round still counts towards kMaxEventsPerPoll, so repeated errors cannot spin
    // forever.
    if (rc < 0) continue;  // one bad datagram; the socket is still good
    if (rc == 0) break;
    impl_->on_event(event, out);
  }
  // Runs after the events, so a goodbye confirmed in the loop wins: finish has then cleared host,
  // and no second Disconnected event is queued.
  if (impl_->host && impl_->goodbye_requested && steady_ms() - impl_->goodbye_since_ms >= kGoodbyeWaitMs) {
    if (impl_->peer) enet_peer_reset(impl_->peer);
    impl_->finish(out, DisconnectCause::DisconnectByClientLogic);
  }
}

void EnetClientTransport::disconnect() {
  if (!impl_->host || impl_->goodbye_requested) return;
  impl_->goodbye_requested = true;
  impl_->goodbye_since_ms = steady_ms();
  if (impl_->connected) {
    // This starts the goodbye; the caller must keep polling for it to go out and for the final
    // event to arrive.
    enet_peer_disconnect(impl_->peer, 0);
  } else {
    // Still connecting: nobody to say goodbye to; the next poll reports the disconnection.
    if (impl_->peer) enet_peer_reset(impl_->peer);
    impl_->goodbye_since_ms = 0;
  }
}

void EnetClientTransport::set_peer_timeout_ms(uint32_t timeout_ms) {
  // Stored even when not connected, since the connect event applies the setting later.
  impl_->settings.peer_timeout_ms = timeout_ms;
  if (!impl_->connected) return;
  enet_peer_timeout(impl_->peer, ENET_PEER_TIMEOUT_LIMIT, timeout_ms / 2, timeout_ms);
  enet_peer_ping_interval(impl_->peer, impl_->ping_interval());
}

TransportStats EnetClientTransport::stats() const {
  TransportStats s;
  if (const ENetHost* host = impl_->host) {
    // These totals start over with each connect, which creates a new host. Token datagrams bypass
    // ENet's counters and are not included.
    s.bytes_in = host->totalReceivedData;
    s.bytes_out = host->totalSentData;
    s.packets_in = host->totalReceivedPackets;
    s.packets_out = host->totalSentPackets;
  }
  if (impl_->connected && impl_->peer) {
    s.round_trip_ms = impl_->peer->roundTripTime;
    s.round_trip_variance_ms = impl_->peer->roundTripTimeVariance;
    // Turns ENet's fixed-point loss into a fraction: 32768 of 65536 becomes 0.5.
    s.packet_loss = double(impl_->peer->packetLoss) / double(static_cast<uint32_t>(ENET_PEER_PACKET_LOSS_SCALE));
  }
  return s;
}

}  // namespace rf::room
