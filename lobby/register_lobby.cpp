#include "lobby/register_lobby.h"

#include "lobby/ConnectAndJoinRandom.h"

namespace rf {

void register_lobby_components(ComponentRegistry& registry) {
  registry.add<ConnectAndJoinRandom>("ConnectAndJoinRandom");
}

}  // namespace rf
