#pragma once
// Room-service events. A behaviour that also derives from RoomEventHandler receives them; the
// room client delivers each to every such behaviour of the scene, on the main thread, during
// its message processing.
#include <string>

#include "platform/roomlogic/disconnect_cause.h"
#include "platform/roomlogic/wire_types.h"

namespace rf::room {

struct Player;

class RoomEventHandler {
 public:
  virtual ~RoomEventHandler() = default;
  virtual void on_connected_to_master() {}
  virtual void on_joined_lobby() {}
  virtual void on_joined_room() {}
  virtual void on_join_random_failed(int /*code*/, const std::string& /*message*/) {}
  virtual void on_create_room_failed(int /*code*/, const std::string& /*message*/) {}
  virtual void on_left_room() {}
  virtual void on_disconnected(DisconnectCause /*cause*/) {}
  virtual void on_connection_failed(DisconnectCause /*cause*/) {}
  virtual void on_player_joined(const Player& /*player*/) {}
  virtual void on_player_left(const Player& /*player*/) {}
  virtual void on_master_changed(ActorId /*new_master*/) {}
};

}  // namespace rf::room
