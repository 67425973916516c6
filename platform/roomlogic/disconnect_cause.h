#pragma once
// Why a connection ended or could not be made; delivered with the disconnected and connection-failed
// events, and sent by the relay (as its number) when it closes a connection.
#include <cstdint>
#include <string_view>

namespace rf::room {

enum class DisconnectCause : uint8_t {
  None = 0,
  DisconnectByClientLogic = 1,          // this client asked to disconnect
  ClientTimeout = 2,                    // this client stopped hearing from the relay
  ServerTimeout = 3,                    // the relay stopped hearing from this client
  ExceptionOnConnect = 4,               // no connection could be made (bad address, nobody answering)
  Exception = 5,                        // the local transport failed while connected
  DisconnectByServerLogic = 6,          // the relay closed the connection on purpose (kick, shutdown)
  DisconnectByServerReasonUnknown = 7,  // the relay closed the connection without a known reason
  InvalidVersion = 8,                   // the relay speaks another protocol version
  InvalidRegion = 9,                    // the region code is not configured
  MessageQueueFull = 10,                // held incoming messages passed the client's limit
  SendQueueFull = 11,                   // the relay's queue to this client passed its bound (it fell behind)
  RoomLimitExceeded = 12,               // the relay sent more players, objects or properties than a room holds
};

constexpr int kDisconnectCauseCount = 13;

std::string_view disconnect_cause_name(DisconnectCause cause);
// Maps a number received from the relay; numbers this client does not know read as
// DisconnectByServerReasonUnknown.
DisconnectCause disconnect_cause_from_number(uint32_t number);

}  // namespace rf::room
