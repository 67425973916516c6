#include "lobby/register_lobby.h"

#include "lobby/ConnectAndJoinRandom.h"

namespace rf {

void register_lobby_components(ComponentRegistry& registry) {
  registry.add<ConnectAndJoinRandom>("ConnectAndJoinRandom");
}

std::vector<std::string> lobby_spawned_templates() { return {ConnectAndJoinRandom::kAvatarTemplate}; }

}  // namespace rf
