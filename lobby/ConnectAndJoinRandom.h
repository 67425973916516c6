#pragma once
// The in-room controller of the game scene: puts the local player into a room (the local room
// "room" offline, else a random room or a new one for 8), creates the local avatar once the
// room is joined, and returns to the lobby two seconds after the room was left.
#include "platform/engine/behaviour.h"
#include "platform/room/room_client.h"
#include "platform/room/room_events.h"

namespace rf {

class ConnectAndJoinRandom : public Behaviour, public room::RoomEventHandler {
 public:
  static constexpr float kKeepAliveSeconds = 5;
  static constexpr const char* kOfflineRoom = "room";
  static constexpr int kRoomCapacity = 8;
  static constexpr float kExitDelay = 2;
  static constexpr const char* kAvatarTemplate = "Player";

  void on_create() override;
  void on_application_pause(bool paused) override;

  void on_join_random_failed(int code, const std::string& message) override;
  void on_joined_room() override;
  void on_left_room() override;
  void on_disconnected(room::DisconnectCause cause) override;
  void on_connection_failed(room::DisconnectCause cause) override;

  // Loads the lobby through the room service; only run by the invocation made when the room was left.
  void goto_RmExit();

 private:
  room::RoomClient* room() const;
};

}  // namespace rf
