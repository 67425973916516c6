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
};

}  // namespace rf::relay
