#pragma once
// Settings of the ENet service round the room logic. Every protective limit is a named setting with
// a safe default, listed by `ringfire-relay --help`.
#include <cstdint>
#include <string>
#include <vector>

#include "connect_gate.h"
#include "platform/cli/log_writer.h"
#include "region_settings.h"
#include "relay_limits.h"
#include "remote_calls.h"
#include "wire_types.h"

namespace rf::relay {

struct ServerSettings {
  std::string bind = "127.0.0.1";
  uint16_t port = room::kDefaultRelayPort;  // 0: any free port (tests)
  uint16_t metrics_port = 0;                // 0: no metrics page
  uint32_t max_peers = 1024;                // connections at once (ENet allows 4095 per socket; at most 16 sockets)
  uint32_t max_peers_per_address = 16;      // connections from one IP address, half-open ones included
  uint32_t enet_max_packet_bytes = 65536;   // ENet's own packet limit (its default is 32 MiB)
  uint32_t enet_max_waiting_bytes = 262144; // ENet's per-peer buffer for undelivered data (default 32 MiB)
  uint32_t half_open_timeout_ms = 2000;     // a handshake not completed by then is dropped
  uint32_t peer_timeout_ms = 5000;          // a client that stops answering is dropped after this
  // Keep-alive probe of a peer that has sent nothing the transport acknowledges (unreliable streams
  // do not count). Each probe is a datagram each way per peer: at 4,000 peers, 500 ms would be 16,000
  // a second. A silent client is dropped within ping interval + peer timeout.
  uint32_t ping_interval_ms = 2000;
  uint32_t flush_interval_ms = 40;          // outgoing frames wait at most this long to share a packet
  uint32_t flush_target_cpu_pct = 85;       // the wait grows while the relay is busier than this (0: fixed)
  uint32_t service_interval_us = 1000;      // shortest turn of the service loop while bundling (each turn walks every peer)
  uint32_t socket_buffer_bytes = 4194304;   // UDP send and receive buffers (capped by the kernel)
  uint32_t max_metrics_connections = 64;    // metrics page clients at once (idle ones give way)
  bool verbose = true;                      // log every connection and room event
  cli::LogLevel log_level = cli::LogLevel::info;  // info: start, stop, and the events unless not verbose
  RelayLimits limits;
  std::string call_table;        // the file of remote calls (--call-table); empty: default_call_table_path()
  room::SharedCallTable calls;  // the calls rooms allow, read from it; the relay does not start without

  // Memory budget of the outgoing queues, the connect gate, stalls and the metrics page's own bind.
  uint32_t max_peer_queue_bytes = 2u << 20;      // bytes waiting for one client; past it the client is dropped
  uint64_t max_queued_bytes_total = 128ull << 20; // bytes waiting for all clients together
  uint32_t stall_timeout_ms = 3000;              // a client's reliable stream stuck this long is dropped
  uint32_t max_half_open_per_address = 4;        // handshakes in progress from one IP address
  bool require_connect_token = true;             // connects without a token from the relay are dropped
  GateSettings gate;
  std::string metrics_bind = "127.0.0.1";        // the metrics page's own address (never the game's by default)
  uint32_t metrics_idle_timeout_ms = 500;        // a metrics client that has not sent its request by then is dropped
  RegionSettings region;                         // a node of a region of relays (empty redis: a single relay)

  // Slot admission: what one network may hold, how long a newcomer has to enter the lobby, and who
  // gives way when every slot is taken (the relay speaks IPv4 only: networks are IPv4 prefixes).
  uint32_t network_prefix_bits = 24;          // a "network" is the source address's first this-many bits
  uint32_t max_peers_per_network = 64;        // connections from one network, handshakes included
  uint32_t max_half_open_per_network = 16;    // handshakes in progress from one network
  uint32_t entry_timeout_ms = 5000;           // a connection not in the lobby or a room by then is dropped
  bool evict_when_full = true;                // when full, a newcomer from a less crowded network replaces a
                                              // peer (not in a room) of the most crowded one
  uint32_t metrics_backlog = 1024;            // metrics page: connections the kernel queues before accept

  // The WebSocket listener (off unless --ws-port is given): browsers and desktop clients over TCP,
  // on the same room logic, limits and budgets as the ENet peers.
  bool ws = false;                            // listen for WebSocket clients too
  uint16_t ws_port = 0;                       // with ws: 0 is any free port (tests)
  std::string ws_bind;                        // empty: the game's --bind
  std::vector<std::string> ws_origins;        // pages whose browsers may connect ("*": any); none: no browser
  uint32_t ws_max_connections = 1024;         // WebSocket connections at once, handshakes included
  uint32_t ws_handshake_timeout_ms = 3000;    // the upgrade request and the reply, from the accept
  uint32_t ws_idle_timeout_ms = 10000;        // a client that sends nothing (not even a pong) this long is dropped
  uint32_t ws_max_message_bytes = 65536;      // a message (or frame) over this ends the connection
  uint32_t ws_socket_buffer_bytes = 262144;   // each connection's kernel send and receive buffers
  uint32_t ws_backlog = 1024;                 // connections the kernel queues before accept
  // TLS proxies in front of the listener (IPv4 addresses): their connections count as the client
  // their X-Forwarded-For names (the rightmost hop that is not itself a trusted proxy).
  std::vector<std::string> ws_trusted_proxies;
  std::string ws_public_address;              // HOST:PORT a region hands WebSocket clients over to; empty:
                                              // the node's public host and the WebSocket port
};

}  // namespace rf::relay
