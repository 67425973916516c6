#pragma once
// A relay that turns on its client: it speaks the room protocol on 127.0.0.1 (token exchange, welcome,
// lobby, a room of its own), and once the client is in the room it streams one kind of message at a
// steady rate for as long as the client stays, within a bounded time. The client-side flood bench and
// the client's flood tests drive it.
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "connect_token.h"
#include "wire.h"

namespace rf::bench {

class HostileRelay {
 public:
  enum class Flood : uint8_t { Instantiated, PlayerJoined, PropertyChanged, RemoteCalls };
  struct Plan {
    Flood flood = Flood::Instantiated;
    std::string template_name = "Rock";  // what the Instantiated flood makes
    std::string method = "C_box";        // what the call flood calls ...
    room::ViewId call_view = 2001;        // ... on this view (instantiated first, owned by actor 2)
    uint32_t per_second = 20000;          // messages streamed per second
    uint32_t per_packet = 100;            // messages per packet
    uint64_t total = 0;                   // 0: until the client leaves or the time is up
    double seconds = 60;                  // the serving thread ends by then in any case
    bool from_lobby = false;              // start at the lobby instead of in the room
    uint16_t port = 0;                    // 0: any free port
  };

  explicit HostileRelay(Plan plan) : plan_(std::move(plan)) {
    if (enet_initialize() != 0) return;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = plan_.port;
    host_ = enet_host_create(&address, 4, room::kChannelCount, 0, 0);
    if (!host_) return;
    host_->maximumPacketSize = 1u << 20;
    host_->intercept = &HostileRelay::answer_token;
    port_ = host_->address.port;
    if (port_ == 0) {
      ENetAddress bound{};
      if (enet_socket_get_address(host_->socket, &bound) == 0) port_ = bound.port;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~HostileRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) enet_host_destroy(host_);
  }
  HostileRelay(const HostileRelay&) = delete;
  HostileRelay& operator=(const HostileRelay&) = delete;

  bool started() const { return host_ != nullptr && port_ != 0; }
  uint16_t port() const { return port_; }
  uint64_t sent() const { return sent_; }           // flood messages sent so far
  bool client_gone() const { return client_gone_; }  // the client in the room disconnected
  bool flooding() const { return flooding_; }

 private:
  // The connect-token exchange: any request gets a token (this relay checks nothing).
  static int ENET_CALLBACK answer_token(ENetHost* host, ENetEvent*) {
    const room::ByteView bytes(host->receivedData, host->receivedDataLength);
    if (!room::connect_token::has_magic(bytes)) return 0;
    uint32_t nonce = 0;
    if (room::connect_token::parse_request(bytes, nonce)) {
      room::connect_token::Datagram reply = room::connect_token::make_reply(nonce, 0x5eed);
      ENetBuffer buffer;
      buffer.data = reply.data();
      buffer.dataLength = reply.size();
      enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    return 1;
  }

  template <class M>
  void send(ENetPeer* peer, const M& message) {
    std::vector<uint8_t> bytes;
    encoded(room::encode(message, bytes));
    send_bytes(peer, bytes);
  }
  static void send_bytes(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (p && enet_peer_send(peer, room::kReliableChannel, p) != 0) enet_packet_destroy(p);
  }

  void answer(ENetPeer* peer, const ENetPacket* packet) {
    room::FrameReader frames(room::ByteView(packet->data, packet->dataLength));
    room::Frame frame;
    while (!frames.done() && frames.next(frame) == room::DecodeError::None) {
      room::ToRelayMessage m;
      if (room::decode(frame, m) != room::DecodeError::None) continue;
      if (auto* hello = std::get_if<room::Hello>(&m)) {
        nickname_ = hello->nickname;
        send(peer, room::Welcome{1, 4096});
      } else if (std::holds_alternative<room::JoinLobby>(m)) {
        send(peer, room::JoinedLobby{});
        if (plan_.from_lobby) start_flood();
      } else if (std::holds_alternative<room::JoinRandom>(m) || std::holds_alternative<room::CreateRoom>(m) ||
                 std::holds_alternative<room::JoinRoom>(m)) {
        room::JoinedRoom joined{"flood", 1, 1, 8, true, true, "", {{1, nickname_, {}}}};
        send(peer, joined);
        if (plan_.flood == Flood::RemoteCalls) {
          send(peer, room::PlayerJoined{{2, "caller", {}}});
          send(peer, room::Instantiated{{plan_.call_view, plan_.template_name, {}, {0, 0, 0, 1}, 0, {}, false, true},
                                        2, 2});
        }
        start_flood();
      }
    }
  }

  void start_flood() {
    if (flooding_) return;
    flooding_ = true;
    flood_started_ = std::chrono::steady_clock::now();
  }

  // The messages come from the plan: one that does not encode is a plan that cannot be run.
  static void encoded(bool ok) {
    if (ok) return;
    std::fprintf(stderr, "hostile relay: a message of the plan does not encode\n");
    std::abort();
  }

  void append(uint64_t i, std::vector<uint8_t>& out) const {
    switch (plan_.flood) {
      case Flood::Instantiated: {
        // Player objects of ever new actors, each in its own id range.
        const auto creator = static_cast<room::ActorId>(2 + i / 999);
        const auto view = static_cast<room::ViewId>(creator * 1000 + 1 + i % 999);
        const room::SpawnInfo spawn{view, plan_.template_name, {float(i % 100), float(i / 100 % 100), 0},
                                    {0, 0, 0, 1}, 0, {}, false, false};
        encoded(room::encode(room::Instantiated{spawn, creator, creator}, out));
        break;
      }
      case Flood::PlayerJoined:
        encoded(
            room::encode(room::PlayerJoined{{static_cast<room::ActorId>(2 + i), "p" + std::to_string(i), {}}}, out));
        break;
      case Flood::PropertyChanged:
        encoded(room::encode(room::PropertyChanged{1, {"k" + std::to_string(i), int32_t(i)}}, out));
        break;
      case Flood::RemoteCalls:
        encoded(room::encode(room::RemoteCallRelayed{2, plan_.call_view, plan_.method, {room::Vec3{1, 0, 0}}}, out));
        break;
    }
  }

  void flood(ENetPeer* peer) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_started_).count();
    uint64_t due = static_cast<uint64_t>(elapsed * plan_.per_second);
    if (plan_.total) due = std::min(due, plan_.total);
    // Never more than a second's worth queued at once, so that this side's own queue stays bounded.
    for (int packets = 0; sent_ < due && packets < 64; ++packets) {
      std::vector<uint8_t> bytes;
      for (uint32_t n = 0; n < plan_.per_packet && sent_ < due; ++n) append(sent_++, bytes);
      send_bytes(peer, bytes);
    }
  }

  void serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(plan_.seconds);
    ENetPeer* client = nullptr;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      ENetEvent event;
      // Bounded: a few events, then the flood's share.
      for (int i = 0; i < 256 && enet_host_service(host_, &event, flooding_ ? 0 : 1) > 0; ++i) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) client = event.peer;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          answer(event.peer, event.packet);
          enet_packet_destroy(event.packet);
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == client) {
          client = nullptr;
          client_gone_ = flooding_.load();
          flooding_ = false;
        }
      }
      if (flooding_ && client) {
        flood(client);
        enet_host_flush(host_);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
  }

  Plan plan_;
  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::string nickname_;
  std::atomic<bool> stop_{false}, flooding_{false}, client_gone_{false};
  std::atomic<uint64_t> sent_{0};
  std::chrono::steady_clock::time_point flood_started_;
  std::thread thread_;
};

}  // namespace rf::bench
