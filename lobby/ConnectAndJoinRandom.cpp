#include "lobby/ConnectAndJoinRandom.h"

#include "data/pref_keys.h"

namespace rf {

room::RoomClient* ConnectAndJoinRandom::room() const { return engine().module<room::RoomClient>(); }

void ConnectAndJoinRandom::on_create() {
  room::RoomClient* rc = room();
  if (!rc) return;
  rc->set_keep_alive_background(kKeepAliveSeconds);
  if (rc->offline_mode())
    rc->create_room({.name = kOfflineRoom});
  else
    rc->join_random();
}

void ConnectAndJoinRandom::on_join_random_failed(int, const std::string&) {
  if (room::RoomClient* rc = room()) rc->create_room({.name = "", .max_players = kRoomCapacity});
}

void ConnectAndJoinRandom::on_joined_room() {
  room::RoomClient* rc = room();
  if (!rc) return;
  // Drawn x first, then y, so a seed gives the same spawn point.
  const int x = engine().random().range(-200, 200);
  const int y = engine().random().range(-200, 200);
  Vec3 position{static_cast<float>(x), static_cast<float>(y), 0};
  if (engine().prefs().get_int(pref::kTest) == 1) position = {0, 0, 0};
  rc->instantiate(kAvatarTemplate, position, Quat::identity(), 0);
}

void ConnectAndJoinRandom::on_left_room() {
  if (!is_pending("goto_RmExit")) after("goto_RmExit", kExitDelay, [this] { goto_RmExit(); });
  engine().log().info("OnLeftRoom");
}

void ConnectAndJoinRandom::goto_RmExit() {
  if (room::RoomClient* rc = room()) rc->load_level("room_name");
}

void ConnectAndJoinRandom::on_disconnected(room::DisconnectCause) {
  engine().load_scene(engine().internet_reachable() ? "room_name" : "room_start");
}

void ConnectAndJoinRandom::on_connection_failed(room::DisconnectCause cause) {
  engine().log().error("Cause: " + std::string(room::disconnect_cause_name(cause)));
}

void ConnectAndJoinRandom::on_application_pause(bool) {
  room::RoomClient* rc = room();
  if (rc && rc->in_room() && !rc->others().empty()) {
    if (const auto me = rc->local_player())
      if (const auto next = rc->next_player(*me)) rc->set_master(next->actor);
  }
  engine().log().info("Pause");
}

}  // namespace rf
