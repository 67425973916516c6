#pragma once
// How much CPU one loopback datagram costs its sender on this machine: the yardstick for every
// per-delivery figure of a run. On loopback the sender's system call also runs the receiver's
// network stack and wakes the receiving thread, so this cost, not the relay's own code, bounds how
// many datagrams a core can send; it differs several times between machines (and between days on a
// shared virtual machine).
#include <sched.h>

#include <optional>

namespace rf::bench {

struct LoopbackProbe {
  double send_us = 0;     // sender CPU per 100-byte datagram to a socket a sleeping thread reads
  double receive_us = 0;  // receiver CPU per datagram read (from a socket that always has one)
};

// Sends from the calling thread's CPU set `sender` (when given) to a reader on `reader`. Takes about
// half a second; nullopt when a socket cannot be made.
std::optional<LoopbackProbe> probe_loopback(const cpu_set_t* sender, const cpu_set_t* reader);

}  // namespace rf::bench
