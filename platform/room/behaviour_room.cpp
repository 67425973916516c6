// Behaviour::room(): the engine core knows the room service by name only, so the one lookup of it
// lives here, beside the room client.
#include "platform/engine/behaviour.h"
#include "platform/engine/engine.h"
#include "platform/room/room_client.h"

namespace rf {

room::RoomClient* Behaviour::room() const { return engine().module<room::RoomClient>(); }

}  // namespace rf
