#pragma once
// Helpers for tests that run a real relay on 127.0.0.1 with real clients: a relay on its own thread
// (or as a child process), clients that record what they are given, and poll loops with deadlines.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "connect_token_fetch.h"
#include "enet_relay_server.h"
#include "session.h"
#include "tests/support/game_calls.h"
#include "tests/support/wait_until.h"
#include "tests/support/ws_test_client.h"
#include "ws_close_code.h"

namespace rf::testing {

using namespace std::chrono_literals;
using room::Event;
using room::Session;

inline relay::ServerSettings loopback_settings() {
  relay::ServerSettings s;
  s.bind = "127.0.0.1";
  s.port = 0;
  s.verbose = false;
  s.limits.random_seed = 11;
  s.calls = test::game_call_table();
  // Every loopback relay listens for WebSocket clients too, so each test also shows the two sides
  // living together.
  s.ws = true;
  s.ws_port = 0;
  return s;
}

// An EnetRelayServer serving on its own thread until destroyed.
class RelayThread {
 public:
  explicit RelayThread(relay::ServerSettings settings = loopback_settings())
      : log_(nullptr), server_(settings, log_) {
    std::string error;
    started_ = server_.start(error);
    EXPECT_TRUE(started_) << error;
    if (started_) thread_ = std::thread([this] { server_.run([this] { return stop_.load(); }); });
  }
  ~RelayThread() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  room::Endpoint endpoint() const { return {"127.0.0.1", server_.port()}; }
  room::Endpoint ws_endpoint() const { return {"127.0.0.1", server_.ws_port()}; }
  // Counters are atomics: safe to read while the relay runs.
  relay::RelayStats& stats() { return server_.stats(); }

 private:
  relay::RelayLog log_;
  relay::EnetRelayServer server_;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A Session and everything it has delivered. While `hold` is set, events stay queued in the session.
struct Client {
  explicit Client(const std::string& nickname, room::SessionSettings settings = {}, room::TransportFactory f = {})
      : session(test::with_game_calls(std::move(settings)), std::move(f)) {
    EXPECT_TRUE(session.set_nickname(nickname)) << nickname;
  }
  void pump() {
    session.poll();
    if (!hold)
      while (auto e = session.next_event()) events.push_back(std::move(*e));
  }
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const Event& e : events)
      if (auto* v = std::get_if<T>(&e)) out.push_back(*v);
    return out;
  }
  template <class T>
  size_t count() const {
    return all<T>().size();
  }

  Session session;
  std::vector<Event> events;
  bool hold = false;
};

// Pumps every client until `done` holds or the deadline passes; true when it held. Generous deadlines:
// the machine may be loaded. (tests/support's loop, named for this Client so that `pump_until({}, ...)`,
// with no client to pump, still reads.)
inline bool pump_until(const std::vector<Client*>& clients, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = 20s) {
  return test::pump_until(clients, done, timeout);
}

// A bare client of either transport that speaks raw bytes, for sending what no Session would.
class RawPeer {
 public:
  virtual ~RawPeer() = default;
  // One packet (on the ENet side, reliable or not; a WebSocket message is always both).
  virtual void send(const std::vector<uint8_t>& bytes, bool reliable = true) = 0;
  // Reads until disconnected or the deadline; the cause the relay gave (-1: still connected).
  // Packets received meanwhile are collected.
  virtual int64_t wait_disconnect(std::chrono::milliseconds timeout) = 0;
  template <class M>
  void send_message(const M& m) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(room::encode(m, bytes));
    send(bytes);
  }

  std::vector<std::vector<uint8_t>> received;
};

enum class Transport { Enet, WebSocket };

inline std::string transport_name(Transport t) { return t == Transport::Enet ? "Enet" : "WebSocket"; }

// A bare WebSocket client (no Origin: not a browser).
class RawWsClient final : public RawPeer {
 public:
  explicit RawWsClient(test::WsTestClient::Options options = {}) : options_(options) {}
  bool connect(const room::Endpoint& relay) { return ws.connect(relay.port, options_); }
  void send(const std::vector<uint8_t>& bytes, bool = true) override { ws.send(bytes); }
  int64_t wait_disconnect(std::chrono::milliseconds timeout) override {
    const std::optional<uint16_t> code = ws.wait_close(timeout);
    received.insert(received.end(), ws.received.begin(), ws.received.end());
    ws.received.clear();
    if (ws.is_open()) return -1;
    return code ? int64_t(room::cause_of_ws_close_code(*code)) : int64_t(room::DisconnectCause::DisconnectByServerReasonUnknown);
  }

  test::WsTestClient ws;

 private:
  test::WsTestClient::Options options_;
};

// A bare ENet client that speaks raw bytes, for sending what no Session would.
class RawEnetClient final : public RawPeer {
 public:
  RawEnetClient() { host_ = enet_host_create(nullptr, 1, 2, 0, 0); }
  ~RawEnetClient() {
    if (host_) enet_host_destroy(host_);
  }
  bool connect(const room::Endpoint& relay, std::chrono::milliseconds timeout = 10s) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, relay.host.c_str());
    address.port = relay.port;
    uint32_t token = 0;
    if (!room::fetch_connect_token(host_, address, timeout, token)) return false;
    peer_ = enet_host_connect(host_, &address, 2, token);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      ENetEvent e;
      if (enet_host_service(host_, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) return true;
    }
    return false;
  }
  // Sends the connect request (with a good token) once and then never services again: a half-open
  // handshake.
  void connect_and_vanish(const room::Endpoint& relay) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, relay.host.c_str());
    address.port = relay.port;
    uint32_t token = 0;
    EXPECT_TRUE(room::fetch_connect_token(host_, address, 5s, token));
    peer_ = enet_host_connect(host_, &address, 2, token);
    enet_host_flush(host_);
  }
  void send(const std::vector<uint8_t>& bytes, bool reliable = true) override {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer_, reliable ? 0 : 1, p);
    enet_host_flush(host_);
  }
  // Sends, past ENet, a reliable command one sequence number ahead of the next one: the relay holds
  // it until the missing one comes, which it never does (a stalled channel).
  void send_reliable_with_gap() {
    ENetProtocolSendReliable command{};
    command.header.command = uint8_t(ENET_PROTOCOL_COMMAND_SEND_RELIABLE) | uint8_t(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    command.header.channelID = 0;
    command.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(uint16_t(peer_->channels[0].outgoingReliableSequenceNumber + 2));
    command.dataLength = ENET_HOST_TO_NET_16(1);
    uint8_t datagram[2 + sizeof command + 1];
    const uint16_t header = ENET_HOST_TO_NET_16(uint16_t(peer_->outgoingPeerID | (peer_->outgoingSessionID << 12)));
    std::memcpy(datagram, &header, 2);
    std::memcpy(datagram + 2, &command, sizeof command);
    datagram[sizeof datagram - 1] = 0;
    ENetBuffer buffer;
    buffer.data = datagram;
    buffer.dataLength = sizeof datagram;
    enet_socket_send(host_->socket, &peer_->address, &buffer, 1);
  }
  // Services until disconnected or the deadline; returns the disconnect data (-1: still connected).
  // Frames received meanwhile are collected.
  int64_t wait_disconnect(std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      ENetEvent e;
      if (enet_host_service(host_, &e, 10) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) return e.data;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        received.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
        enet_packet_destroy(e.packet);
      }
    }
    return -1;
  }

  using RawPeer::send_message;

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

// The frames of one kind among what a raw client received.
template <class M>
std::vector<M> frames_of(const RawPeer& raw) {
  std::vector<M> out;
  for (const auto& packet : raw.received) {
    room::FrameReader reader(packet);
    while (!reader.done()) {
      room::Frame frame;
      if (reader.next(frame) != room::DecodeError::None) break;
      room::ToClientMessage message;
      if (room::decode(frame, message) == room::DecodeError::None)
        if (auto* m = std::get_if<M>(&message)) out.push_back(*m);
    }
  }
  return out;
}

// A raw client of `transport`, connected to `relay` (null when it could not connect).
// `enet` and `ws`: the relay's two listeners.
inline std::unique_ptr<RawPeer> raw_peer(Transport transport, const room::Endpoint& enet, const room::Endpoint& ws,
                                         const test::WsClientOptions& ws_options = {}) {
  if (transport == Transport::Enet) {
    auto raw = std::make_unique<RawEnetClient>();
    if (!raw->connect(enet)) return nullptr;
    return raw;
  }
  auto raw = std::make_unique<RawWsClient>(ws_options);
  if (!raw->connect(ws)) return nullptr;
  return raw;
}

inline std::unique_ptr<RawPeer> raw_peer(Transport transport, const RelayThread& relay,
                                         const test::WsClientOptions& ws_options = {}) {
  return raw_peer(transport, relay.endpoint(), relay.ws_endpoint(), ws_options);
}

}  // namespace rf::testing
