#pragma once
// Set in the engine's singletons by a build that cannot reach the room service from where it runs
// (the browser's: the relay speaks ENet over UDP, which a page cannot send). The start screen's
// Online then says so and leaves Offline to the player, and an offline lobby says it where it
// would tell how to get online again. Both texts are keys of the text table.
#include <string>

namespace rf::device {

struct OnlinePlayUnavailable {
  std::string start_key;  // on the start screen, after Online
  std::string lobby_key;  // in an offline lobby
};

}  // namespace rf::device
