// LoadLinks over one ENet host: a peer per client, channel 0 reliable and 1 unreliable like the game.
#include <enet/enet.h>
#include <sys/socket.h>

#include <map>

#include "connect_token_fetch.h"
#include "load_links.h"

namespace rf::bench {
namespace {

constexpr int kSocketBufferBytes = 4 << 20;
// A peer whose client has moved on: its events are dropped.
constexpr size_t kAbandoned = SIZE_MAX;

class EnetLinks final : public LoadLinks {
 public:
  EnetLinks(ENetHost* host, size_t clients, uint32_t ping_interval_ms)
      : host_(host), peers_(clients, nullptr), ping_interval_ms_(ping_interval_ms) {
    setsockopt(host_->socket, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    setsockopt(host_->socket, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
  }
  ~EnetLinks() override { enet_host_destroy(host_); }

  bool prepare(const std::vector<room::Endpoint>& nodes, std::chrono::milliseconds timeout) override {
    // Every client of this host shares its socket, so one connect token per node serves them all.
    for (const room::Endpoint& node : nodes) {
      uint32_t token = 0;
      if (!room::fetch_connect_token(host_, address_of(node), timeout, token)) return false;
      tokens_[{node.host, node.port}] = token;
      if (tokens_.size() == 1) first_token_ = token;
    }
    return true;
  }

  bool open(size_t client, const room::Endpoint& node) override {
    const auto token = tokens_.find({node.host, node.port});
    ENetPeer* peer = enet_host_connect(host_, &address_of(node), room::kChannelCount,
                                       token == tokens_.end() ? first_token_ : token->second);
    if (!peer) return false;
    peer->data = reinterpret_cast<void*>(client);
    peers_[client] = peer;
    return true;
  }

  void abandon(size_t client) override {
    ENetPeer* peer = peers_[client];
    if (!peer) return;
    peer->data = reinterpret_cast<void*>(kAbandoned);
    enet_peer_disconnect_now(peer, 0);
    peers_[client] = nullptr;
  }

  void send(size_t client, room::ByteView bytes, bool reliable) override {
    ENetPeer* peer = peers_[client];
    if (!peer) return;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer, reliable ? room::kReliableChannel : room::kUnreliableChannel, p) != 0)
      enet_packet_destroy(p);
  }

  void flush() override { enet_host_flush(host_); }

  void service(uint32_t timeout_ms, const LinkHandler& handler) override {
    ENetEvent event;
    if (enet_host_service(host_, &event, timeout_ms) <= 0) return;
    on_event(event, handler);
    while (enet_host_check_events(host_, &event) > 0) on_event(event, handler);
  }

 private:
  ENetAddress& address_of(const room::Endpoint& node) {
    scratch_address_ = {};
    enet_address_set_host_ip(&scratch_address_, node.host.c_str());
    scratch_address_.port = node.port;
    return scratch_address_;
  }

  void on_event(const ENetEvent& event, const LinkHandler& handler) {
    const auto client = reinterpret_cast<size_t>(event.peer->data);
    if (client >= peers_.size()) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      return;
    }
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        enet_peer_ping_interval(event.peer, ping_interval_ms_);
        // Like the game's transport: the streams must not be dropped by ENet's round-trip heuristic.
        enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
        handler({LinkEvent::Type::Connected, client, {}});
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        handler({LinkEvent::Type::Packet, client, room::ByteView(event.packet->data, event.packet->dataLength)});
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        peers_[client] = nullptr;
        handler({LinkEvent::Type::Closed, client, {}});
        break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }

  ENetHost* host_;
  std::vector<ENetPeer*> peers_;
  uint32_t ping_interval_ms_;
  std::map<std::pair<std::string, uint16_t>, uint32_t> tokens_;
  uint32_t first_token_ = 0;  // a node not prepared is tried with the first one's
  ENetAddress scratch_address_{};
};

}  // namespace

std::unique_ptr<LoadLinks> make_enet_links(size_t clients, uint32_t ping_interval_ms) {
  ENetHost* host = enet_host_create(nullptr, std::max<size_t>(clients, 1), room::kChannelCount, 0, 0);
  if (!host) return nullptr;
  return std::make_unique<EnetLinks>(host, clients, ping_interval_ms);
}

}  // namespace rf::bench
