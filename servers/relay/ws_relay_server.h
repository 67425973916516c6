#pragma once
// The relay's WebSocket listener: browsers (which cannot send UDP) and desktop clients reach the
// same RelayCore as the ENet peers, with the same messages, limits, budgets and rules.
//
// One binary message is one packet, bundled like the ENet side: the frames the room logic queues
// for a client in one turn of the loop leave together (reliable ones first, then the stream
// updates), and a packet a client sends may hold several frames. A text message ends the
// connection. The stream is reliable and ordered; while a client's socket is backed up its stream
// updates are shed, newest kept, and only reliable traffic past its bound drops it (SendQueueFull).
//
// Threading: no thread of its own. Its io_context is polled from the relay's loop, which also
// waits on this listener's sockets (`add_poll_fds`), so every call into the room logic comes from
// the one service thread, as the ENet events do.
//
// Hardening: each new TCP connection passes the connect gate's per-address rate and this
// listener's caps (all connections, per address, handshakes per address) before it is read; the
// upgrade request must arrive within the handshake timeout, fit 8 KiB, and carry an allowed
// `Origin` if it carries one at all (browsers always do; other clients send none); a message over
// `ws_max_message_bytes` ends the connection; control frames count against the client's message
// rate; a silent client is pinged and dropped after the idle timeout. Behind a TLS proxy named by
// `ws_trusted_proxies`, a connection counts as the client the proxy names in X-Forwarded-For, so the
// per-address limits (here and in the room logic) hold per player rather than per proxy.
#include <poll.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "connect_gate.h"
#include "region_node.h"
#include "relay_core.h"
#include "server_settings.h"

namespace rf::relay {

class WsRelayServer {
 public:
  // The shell's bookkeeping the listener shares: bytes waiting for all clients of both transports,
  // and the kick that runs outside any room operation.
  using KickLater = std::function<void(PeerId, room::DisconnectCause, const char*)>;
  // When all queues together are full of reliable traffic: marks the client furthest behind on
  // either transport and answers its id (0: nobody).
  using MarkWorst = std::function<PeerId(const char* reason)>;

  WsRelayServer(const ServerSettings& settings, RelayCore& core, RelayStats& stats, RelayLog& log, ConnectGate& gate,
                uint64_t& queued_total, KickLater kick_later, MarkWorst mark_worst);
  ~WsRelayServer();
  WsRelayServer(const WsRelayServer&) = delete;
  WsRelayServer& operator=(const WsRelayServer&) = delete;

  // Binds and listens; false with `error` set.
  [[nodiscard]] bool start(std::string& error);
  uint16_t port() const { return port_; }

  // Ids of WebSocket clients carry this bit; the ENet shell never hands one out.
  static constexpr PeerId kIdBit = 0x80000000u;
  static bool owns(PeerId id) { return (id & kIdBit) != 0; }
  bool known(PeerId id) const { return find(id) != nullptr; }

  // What the loop waits on: the listening socket and each connection with an operation pending.
  void add_poll_fds(std::vector<pollfd>& out) const;
  // True when handlers are ready to run without waiting (the last serve stopped at its bound).
  bool busy() const { return busy_; }
  // Runs what is ready (bounded), then starts the writes of what this turn queued.
  void serve(uint64_t now_ms);
  // Starts the writes of what was queued at least `wait_ms` ago (the loop calls it after the room
  // logic's work, with the ENet side's bundling wait: 0 while the relay is idle).
  void flush(uint64_t now_ms, uint32_t wait_ms);
  // When the oldest unwritten queue falls due with that wait (UINT64_MAX: none waits).
  uint64_t next_flush_ms(uint32_t wait_ms) const { return dirty_.empty() ? UINT64_MAX : dirty_since_ms_ + wait_ms; }
  // Entry timeout and the deadline of connections being closed.
  void housekeeping(uint64_t now_ms);
  // Says goodbye to every client and closes the listener.
  void shutdown();

  // RelayOutput, for ids it owns.
  void send(PeerId id, ByteView frame, Delivery delivery);
  void close(PeerId id, room::DisconnectCause cause);
  uint64_t send_allowance(PeerId id) const;
  // Marks its client behind now (reliable traffic past the bounds); the kick follows.
  void mark_behind(PeerId id, const char* reason);
  // The client with the most bytes waiting (not yet behind), and how many; 0 when none.
  PeerId furthest_behind(uint64_t& bytes) const;

  size_t connections() const { return open_; }
  // The region this relay is a node of (null: a single relay): told which transport each request came over.
  void set_region(RegionNode* region) { region_ = region; }

 private:
  struct Connection;
  friend struct Connection;

  void accept_next();
  void on_accept(boost::asio::ip::tcp::socket socket);
  [[nodiscard]] bool admit(const boost::asio::ip::tcp::endpoint& from);
  [[nodiscard]] bool admit_address(uint32_t address);
  void count_address(Connection& c);
  bool trusted_proxy(uint32_t address) const;
  std::optional<uint32_t> forwarded_client(std::string_view forwarded_for) const;
  void on_request(const std::shared_ptr<Connection>& c);
  void on_upgraded(const std::shared_ptr<Connection>& c);
  void read_next(const std::shared_ptr<Connection>& c);
  void on_message(const std::shared_ptr<Connection>& c, size_t bytes);
  void on_read_error(const std::shared_ptr<Connection>& c, const boost::system::error_code& ec);
  void write_next(const std::shared_ptr<Connection>& c);
  void finish_close(const std::shared_ptr<Connection>& c);
  void refuse(const std::shared_ptr<Connection>& c, unsigned status, const char* why);
  void gone(Connection& c);
  void release(Connection& c);
  void shed_unreliable(Connection& c);
  void mark_behind(Connection& c, const char* reason);
  Connection* find(PeerId id) const;
  uint64_t pending(const Connection& c) const;
  bool origin_allowed(std::string_view origin) const;
  PeerId assign_id(const std::shared_ptr<Connection>& c);

  ServerSettings settings_;
  RelayCore& core_;
  RelayStats& stats_;
  RelayLog& log_;
  ConnectGate& gate_;
  uint64_t& queued_total_;
  KickLater kick_later_;
  MarkWorst mark_worst_;
  RegionNode* region_ = nullptr;

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  int acceptor_fd_ = -1;
  bool accepting_ = false;
  bool busy_ = false;
  uint64_t now_ms_ = 0;
  size_t open_ = 0;
  uint32_t generation_ = 0;  // of ids: a reused slot never hands out its last id again soon
  // Every connection, by socket: handshakes and clients alike.
  std::unordered_map<int, std::shared_ptr<Connection>> connections_;
  std::vector<std::shared_ptr<Connection>> slots_;  // by the index in a client's id
  std::vector<uint32_t> free_slots_;
  std::vector<std::shared_ptr<Connection>> dirty_;  // queued for since their last write began
  uint64_t dirty_since_ms_ = 0;                      // when the first of them was queued for
  std::unordered_map<uint32_t, uint32_t> per_address_;         // every connection of an IPv4 address
  std::unordered_map<uint32_t, uint32_t> handshakes_per_address_;
};

}  // namespace rf::relay
