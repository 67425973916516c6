#pragma once
// Where the room logic's output goes: the ENet server in the relay, an in-process link in the
// client's offline mode, a recorder in tests.
#include <cstdint>

#include "disconnect_cause.h"
#include "wire_types.h"

namespace rf::relay {

using room::ByteView;
using room::Delivery;
using room::PeerId;

class RelayOutput {
 public:
  virtual ~RelayOutput() = default;
  // Queues one encoded frame for a peer. The bytes are only valid during the call.
  virtual void send(PeerId peer, ByteView frame, Delivery delivery) = 0;
  // Closes a connection after what was queued for it has been sent.
  virtual void close(PeerId peer, room::DisconnectCause cause) = 0;
  // Bytes that may still be queued for a peer before it counts as falling behind (a join that would
  // need more is refused rather than queued).
  virtual uint64_t send_allowance(PeerId) const { return UINT64_MAX; }
};

}  // namespace rf::relay
