#include "disconnect_cause.h"

#include <array>

namespace rf::room {
namespace {

constexpr std::array<std::string_view, kDisconnectCauseCount> kNames = {
    "None",
    "DisconnectByClientLogic",
    "ClientTimeout",
    "ServerTimeout",
    "ExceptionOnConnect",
    "Exception",
    "DisconnectByServerLogic",
    "DisconnectByServerReasonUnknown",
    "InvalidVersion",
    "InvalidRegion",
    "MessageQueueFull",
    "SendQueueFull",
    "RoomLimitExceeded",
};

}  // namespace

std::string_view disconnect_cause_name(DisconnectCause cause) {
  const auto n = static_cast<size_t>(cause);
  return n < kNames.size() ? kNames[n] : "Unknown";
}

DisconnectCause disconnect_cause_from_number(uint32_t number) {
  // 0 would read as None, which gives no reason, so it falls back just as 12 does.
  if (number == 0 || number >= kDisconnectCauseCount) return DisconnectCause::DisconnectByServerReasonUnknown;
  return static_cast<DisconnectCause>(number);
}

}  // namespace rf::room
