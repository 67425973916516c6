#pragma once
// Counters of one relay, written by the relay's service thread only and read by the metrics page
// from another thread (relaxed atomics: a single writer needs no read-modify-write).
#include <atomic>
#include <cstdint>

namespace rf::relay {

class Counter {
 public:
  void add(uint64_t n = 1) { value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
  void set(uint64_t n) { value_.store(n, std::memory_order_relaxed); }
  uint64_t get() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> value_{0};
};

struct RelayStats {
  Counter peers;              // gauge: connections that completed the transport handshake
  Counter rooms;              // gauge
  Counter packets_in;
  Counter bytes_in;
  Counter messages_in;        // frames decoded and handled
  Counter messages_out;       // frames queued to clients (a fan-out to 7 counts 7)
  Counter bytes_out;          // frame bytes queued to clients
  Counter packets_out;        // transport packets sent (bundles)
  Counter dropped_oversized;  // packets over max_message_bytes
  Counter dropped_malformed;  // packets with a frame that failed to decode
  Counter dropped_rate;       // frames or packets over a client's rate
  Counter dropped_refused;    // well-formed requests the room rules refused
  Counter kicks;              // connections closed by the relay
  Counter half_open_reset;    // transport handshakes abandoned by the relay
  Counter service_errors;     // transport service calls that reported an error (the loop goes on)
  Counter flush_wait_ms;      // gauge: how long outgoing frames currently wait to share a packet
  Counter loop_turns;         // turns of the service loop
  Counter service_calls;      // transport service calls (each walks every peer)

  // Remote calls the relay dropped, by the rule they broke (see remote_calls.h).
  Counter dropped_call_unknown;  // no such call name
  Counter dropped_call_sender;   // the sender may not send it
  Counter dropped_call_args;     // wrong argument count or types
  Counter dropped_call_rate;     // over the call's rate for that sender

  // Budgets and the connect gate: what was refused to keep the relay's memory and slots bounded.
  Counter dropped_garbage;     // datagrams that were neither a token request, a connect nor a peer's traffic
  Counter dropped_budget;      // frames not queued because a queue or cache budget was reached
  Counter dropped_join_rate;   // join and create requests over a client's or address's rate
  Counter dropped_shed;        // stream updates shed over an address's message or a room's delivery budget
  Counter kicks_behind;        // clients disconnected because their outgoing queue passed its bound
  Counter kicks_stalled;       // clients disconnected for a stalled or oversized reliable packet
  Counter token_requests;      // connect-token requests answered
  Counter tokens_valid;        // connects carrying a good token
  Counter tokens_invalid;      // connects with a forged or missing token (dropped)
  Counter tokens_expired;      // connects with a token from an older window (dropped)
  Counter connects_admitted;   // connects handed to the transport
  Counter connects_refused;    // good-token connects over their address's connect rate (dropped)
  Counter connects_over_address; // good-token connects from an address already holding its share of slots
  Counter connect_sources;     // gauge: source addresses whose connect rate is tracked
  Counter sockets;             // gauge: UDP sockets sharing the relay's port
  Counter cached_bytes;        // gauge: bytes of cached objects in all rooms
  Counter queued_bytes;        // gauge: bytes waiting to go out to clients (bundles and the transport)
  Counter queued_bytes_peak;   // gauge: the most that ever waited at once

  // The region of relay nodes (all zero for a single relay).
  Counter region_directory_up;     // gauge: 1 while the region's directory answers
  Counter region_directory_errors; // directory calls that failed (unreachable, timed out, refused)
  Counter region_directory_dropped; // directory requests dropped because its queue was full
  Counter region_nodes;            // gauge: live nodes in the region, this one included
  Counter region_rooms;            // gauge: rooms listed on other nodes
  Counter region_hand_overs;       // clients sent to another node with a ticket
  Counter region_tickets_redeemed; // tickets accepted here
  Counter region_tickets_refused;  // forged, expired, reused or misdirected tickets
  Counter region_names_taken;      // creates refused because another node holds the name
  Counter region_unchecked_names;  // creates allowed while the directory was away (this node's names only)
  Counter region_bad_records;      // directory records skipped: cut short, garbled or of another format

  // Slot admission of the transport shell: zero-length datagrams, what one network may hold, and who
  // gave way when the relay was full.
  Counter dropped_empty;          // zero-length datagrams read and dropped before the transport saw them
  Counter connects_over_network;  // good-token connects from a network (/24) already holding its share
  Counter connects_full;          // good-token connects refused: full, and nobody from a more crowded network to replace
  Counter connects_evicted;       // connections dropped to make room for one from a less crowded network
  Counter kicks_not_entered;      // connections that did not enter the lobby or a room in time

  // The WebSocket listener (all zero while it is off). Its clients also count in peers, kicks and
  // the drops above, like the ENet peers.
  Counter ws_connections;          // gauge: WebSocket clients past the upgrade
  Counter ws_handshakes;           // gauge: connections still in their upgrade
  Counter ws_accepted;             // upgrades completed
  Counter ws_refused_full;         // connections refused: every WebSocket place taken
  Counter ws_refused_rate;         // ... over their address's connect rate
  Counter ws_refused_address;      // ... from an address holding its share (or its handshakes)
  Counter ws_refused_origin;       // upgrades refused for a browser page not allowed
  Counter ws_bad_requests;         // upgrade requests that were not one, too big, or broken off
  Counter ws_handshake_timeouts;   // upgrades not completed in time
  Counter ws_closed_text;          // clients dropped for a text message
  Counter ws_closed_oversized;     // ... for a message over the size limit
  Counter ws_closed_protocol;      // ... for bytes that break the WebSocket framing
  Counter ws_closed_control_flood; // ... for pings and pongs over their message rate
  Counter ws_closed_idle;          // ... for silence past the idle timeout
  Counter ws_closed_by_client;     // connections the client closed or lost
};

}  // namespace rf::relay
