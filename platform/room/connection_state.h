#pragma once
// The room service's detailed connection state. The numbers 0..20 and their names are shown to the
// user (status labels, the scoreboard when not in a room), so both are fixed.
#include <cstdint>
#include <string_view>

namespace rf::room {

enum class ConnectionState : uint8_t {
  Uninitialized = 0,
  PeerCreated = 1,
  Queued = 2,
  Authenticated = 3,
  JoinedLobby = 4,
  DisconnectingFromMasterserver = 5,
  ConnectingToGameserver = 6,
  ConnectedToGameserver = 7,
  Joining = 8,
  Joined = 9,
  Leaving = 10,
  DisconnectingFromGameserver = 11,
  ConnectingToMasterserver = 12,
  QueuedComingFromGameserver = 13,
  Disconnecting = 14,
  Disconnected = 15,
  ConnectedToMaster = 16,
  ConnectingToNameServer = 17,
  ConnectedToNameServer = 18,
  DisconnectingFromNameServer = 19,
  Authenticating = 20,
};

constexpr int kConnectionStateCount = 21;

// The name of a state ("Uninitialized", ..., "Authenticating"); "Unknown" for a number out of range.
std::string_view connection_state_name(ConnectionState state);
std::string_view connection_state_name(int number);

}  // namespace rf::room
