#pragma once
// The ENet shell round RelayCore: owns the UDP host, turns ENet events into core calls and the core's
// frames into ENet packets.
//
// Outgoing frames for one peer are bundled: they wait a little (0 when the relay is idle, growing
// with its load up to `flush_interval_ms`, see FlushPacer) and then leave as one packet per channel
// (reliable on channel 0, unreliable on channel 1). Fanning one message out to a room therefore costs
// a copy per receiver, and a packet per receiver only as often as the bundling wait allows.
//
// ENet numbers at most 4095 peers per host. A relay allowed more opens further hosts on the same
// port (SO_REUSEPORT): the kernel keeps each client address on one of them.
//
// Budgets: what waits for one client (its bundles plus what ENet still holds for it) and for all
// clients together is bounded; a client whose queue passes its bound is disconnected. Every datagram
// is looked at before ENet reads it (see DatagramFilter and ConnectGate): only a connect carrying a
// token the relay handed to that address gets a connection slot, and garbage is counted and dropped.
#include <enet/enet.h>
#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect_gate.h"
#include "datagram_filter.h"
#include "flush_pacer.h"
#include "metrics_writer.h"
#include "region_node.h"
#include "relay_core.h"
#include "server_settings.h"
#include "ws_relay_server.h"

namespace rf::relay {

class EnetRelayServer final : public RelayOutput {
 public:
  EnetRelayServer(const ServerSettings& settings, RelayLog& log);
  ~EnetRelayServer() override;
  EnetRelayServer(const EnetRelayServer&) = delete;
  EnetRelayServer& operator=(const EnetRelayServer&) = delete;

  // Creates the host and binds; false with `error` set when that fails.
  [[nodiscard]] bool start(std::string& error);
  uint16_t port() const { return port_; }
  // The WebSocket listener's port (0: not listening).
  uint16_t ws_port() const { return ws_ ? ws_->port() : 0; }
  size_t host_count() const { return hosts_.size(); }

  uint32_t flush_wait_ms() const { return pacer_.wait_ms(); }

  // Serves until `should_stop` returns true (asked about ten times a second), then closes every
  // connection. An error from one service call never ends the loop.
  void run(const std::function<bool()>& should_stop);
  // One turn of the loop, waiting at most `max_wait_ms` for traffic.
  void run_once(uint32_t max_wait_ms);
  // Tells every client the relay is going, waits briefly for the goodbyes, and drops the host.
  void shutdown();

  RelayStats& stats() { return stats_; }
  const RelayCore& core() const { return core_; }
  // Seconds of work in each turn of the loop (its wait for traffic left out).
  const server::Histogram& loop_turn_seconds() const { return loop_turn_seconds_; }

  // RelayOutput
  void send(PeerId peer, ByteView frame, Delivery delivery) override;
  void close(PeerId peer, room::DisconnectCause cause) override;
  uint64_t send_allowance(PeerId peer) const override;

 private:
  struct Slot {
    ENetPeer* peer = nullptr;
    PeerId id = 0;  // 0: free
    uint32_t generation = 0;
    std::vector<uint8_t> reliable;
    std::vector<uint8_t> unreliable;
    bool queued = false;  // in the flush queue
    uint32_t half_open_connect_id = 0;
    uint64_t half_open_since_ms = 0;
    uint64_t in_transport = 0;      // bytes of our packets that ENet still holds for this peer
    uint64_t* queued_total = nullptr;  // the server's total, kept up to date as ENet frees packets
    bool behind = false;            // past its queue bound: dropped at the next safe point
    bool doomed = false;            // a kick is pending for it
    uint64_t stalled_since_ms = 0;  // its incoming reliable stream has waited on a gap since then
    uint64_t connected_ms = 0;      // when its handshake completed
  };
  // ENet hands the service call's event pointer to the intercept: this is how it finds the server.
  struct ServiceEvent {
    ENetEvent event{};
    EnetRelayServer* server = nullptr;
  };
  struct AddressPeers {
    size_t half_open = 0;  // handshakes in progress
    size_t all = 0;        // every slot in use, handshakes included
    size_t network_half_open = 0;  // the same for the address's whole network
    size_t network_all = 0;
    bool host_has_room = false;    // the receiving socket has a free slot
    bool resent = false;           // a handshake with this address, port and connect id is under way
  };
  struct PendingKick {
    PeerId id;
    room::DisconnectCause cause;
    const char* reason;
  };
  struct PendingFlush {
    PeerId id;
    uint64_t due_ms;
  };

  Slot* slot_of(PeerId id);
  // A client of either transport that the shell still serves.
  bool known(PeerId id) { return WsRelayServer::owns(id) ? ws_ && ws_->known(id) : slot_of(id) != nullptr; }
  struct Served {
    uint32_t datagrams = 0;      // read from the socket
    bool stopped_early = false;  // ENet stopped reading before the socket was empty or its cap reached
  };
  // One service call and every event it makes available.
  Served serve(ENetHost& host, uint32_t wait_ms);
  // Serves one host until its socket is drained or the turn's bound is reached.
  void serve_all(ENetHost& host, uint32_t wait_ms);
  bool datagram_waiting(const ENetHost& host);
  [[nodiscard]] bool open_hosts(const ENetAddress& address, std::string& error);
  ENetHost* open_shared_host(const ENetAddress& address, size_t peers);
  size_t slot_index(const ENetPeer& peer) const;
  size_t host_index(const ENetHost& host) const;
  void flush_hosts();
  void handle_event(const ENetEvent& event, uint64_t now_ms);
  void on_connect(ENetPeer* peer, uint64_t now_ms);
  void on_receive(ENetPeer* peer, ENetPacket* packet, uint64_t now_ms);
  void on_disconnect(ENetPeer* peer);
  void flush_due(uint64_t now_ms);
  void flush_slot(Slot& slot);
  void emit(Slot& slot, std::vector<uint8_t>& buffer, Delivery delivery);
  void housekeeping(uint64_t now_ms);
  void pace(uint64_t turn_start_us);
  void reset_half_open(uint64_t now_ms);
  void reset_if_stale(ENetPeer& peer, Slot& slot, uint64_t now_ms);
  void adapt_flush_wait(uint64_t now_ms);
  void tune_socket(ENetHost& host);
  int service(ENetHost& host, ServiceEvent& event, uint32_t wait_ms);
  static int ENET_CALLBACK intercept(ENetHost* host, ENetEvent* event);
  int on_datagram(ENetHost& host);
  void answer_token_request(ENetHost& host, uint32_t nonce);
  bool admit_connect(ENetHost& host, const DatagramKind& connect);
  AddressPeers peers_from(const ENetHost& host, uint32_t address, uint16_t port, uint32_t connect_id) const;
  uint32_t network_of(uint32_t address) const;
  // Frees a slot of `host` for a newcomer whose network holds `network_held`: drops the peer (not in
  // a room) of the most crowded network, if that network holds more. False: nobody.
  bool evict_for(ENetHost& host, size_t network_held);
  void evict(ENetPeer& peer);
  void drop_not_entered(uint64_t now_ms);
  // Reads and counts zero-length datagrams at the head of the socket; true when a real one waits.
  bool drain_empty(const ENetHost& host);
  // Waits for a real datagram on any socket (zero-length ones are dropped on the way) or the time.
  void wait_for_traffic(uint32_t wait_ms);
  void kick_later(PeerId id, room::DisconnectCause cause, const char* reason);
  void mark_behind(Slot& slot, const char* reason);
  // Marks the client furthest behind on either transport; its id (0: nobody).
  PeerId mark_worst(const char* reason);
  void run_kicks();
  void check_stalls(uint64_t now_ms);
  void release_slot_buffers(Slot& slot);
  // Drops the stream updates waiting in the client's bundle (oldest first: all of them predate the
  // frame being queued), counting them as shed.
  void shed_unreliable(Slot& slot);
  void trim_memory(uint64_t now_ms);
  static void ENET_CALLBACK packet_freed(ENetPacket* packet);
  uint32_t next_wait_ms(uint64_t now_ms, uint32_t max_wait_ms) const;

  ServerSettings settings_;
  RelayLog& log_;
  RelayStats stats_;
  server::Histogram loop_turn_seconds_{{0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1}};
  RelayCore core_;
  std::vector<ENetHost*> hosts_;
  std::vector<pollfd> poll_set_;  // one entry per host's socket, for waiting on all of them at once
  uint16_t port_ = 0;
  std::vector<Slot> slots_;
  std::deque<PendingFlush> flush_queue_;
  uint64_t next_housekeeping_ms_ = 0;
  uint64_t now_ms_ = 0;  // time of the current loop turn
  FlushPacer pacer_;
  uint64_t pacer_cpu_ns_ = 0;
  uint64_t pacer_wall_ms_ = 0;
  uint64_t service_error_logged_ms_ = 0;

  ConnectGate gate_;
  std::vector<PendingKick> pending_kicks_;
  uint64_t queued_total_ = 0;  // bytes waiting for all clients: bundles plus what ENet holds
  uint64_t behind_bytes_ = 0;  // of those, held for clients marked behind (freed at their kick)
  uint64_t trim_peak_bytes_ = 0;
  uint64_t trimmed_ms_ = 0;
  std::unique_ptr<RegionNode> region_;  // null: a single relay
  std::unique_ptr<WsRelayServer> ws_;   // null: no WebSocket listener
  std::vector<pollfd> ws_poll_set_;     // the hosts' sockets and the listener's, while it listens
  uint32_t load_pct_ = 0;               // the service thread's CPU use over the last pacer interval
};

}  // namespace rf::relay
