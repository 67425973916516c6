#pragma once
// How the relay says why it closes a WebSocket connection: the close frame's code carries the
// cause's number above 4000 (the range RFC 6455 leaves to applications), so a client on either
// transport learns the same cause. The codes the WebSocket layer itself sends (a protocol error,
// a message too big, an unsupported frame type, a policy refusal) read as a deliberate close by
// the relay.
#include <cstdint>

#include "disconnect_cause.h"

namespace rf::room {

constexpr uint16_t kWsCauseCodeBase = 4000;

constexpr uint16_t ws_close_code_of(DisconnectCause cause) {
  return static_cast<uint16_t>(kWsCauseCodeBase + static_cast<uint16_t>(cause));
}

constexpr DisconnectCause cause_of_ws_close_code(uint16_t code) {
  if (code >= kWsCauseCodeBase && code < kWsCauseCodeBase + kDisconnectCauseCount)
    return static_cast<DisconnectCause>(code - kWsCauseCodeBase);
  switch (code) {
    case 1001:  // going away: the relay is shutting down
    case 1002:  // protocol error
    case 1003:  // unsupported data (a text message)
    case 1007:  // bad payload
    case 1008:  // policy violation
    case 1009:  // message too big
      return DisconnectCause::DisconnectByServerLogic;
    default: return DisconnectCause::DisconnectByServerReasonUnknown;
  }
}

}  // namespace rf::room
