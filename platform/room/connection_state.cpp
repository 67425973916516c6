/*
 * Looks up the display name of a connection state in one table; the enum overload goes through the
 * number overload and shares its range check.
 */
#include "connection_state.h"

#include <array>

namespace rf::room {
namespace {

// Indexed by the enum's number, so the order must follow ConnectionState. A forgotten entry still
// compiles and leaves an empty name at the end.
constexpr std::array<std::string_view, kConnectionStateCount> kNames = {
    "Uninitialized",
    "PeerCreated",
    "Queued",
    "Authenticated",
    "JoinedLobby",
    "DisconnectingFromMasterserver",
    "ConnectingToGameserver",
    "ConnectedToGameserver",
    "Joining",
    "Joined",
    "Leaving",
    "DisconnectingFromGameserver",
    "ConnectingToMasterserver",
    "QueuedComingFromGameserver",
    "Disconnecting",
    "Disconnected",
    "ConnectedToMaster",
    "ConnectingToNameServer",
    "ConnectedToNameServer",
    "DisconnectingFromNameServer",
    "Authenticating",
};

}  // namespace

std::string_view connection_state_name(int number) {
  if (number < 0 || number >= kConnectionStateCount) return "Unknown";
  return kNames[static_cast<size_t>(number)];
}

std::string_view connection_state_name(ConnectionState state) { return connection_state_name(static_cast<int>(state)); }

}  // namespace rf::room
