#include "arena/AI_Control.h"

#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {

void AI_Control::on_create() {
  if (const room::NetworkView* v = view()) player_name = room::value_text(v->instantiation_data(), 0);
  const room::RoomClient* rc = room();
  if (rc && rc->offline_mode()) every("ShowHero", 1, 1, [this] { ShowHero(); });
  find_camera();
  setCicle();
  listen_for_add_score();
  // A bot goes to whoever shoots it (its hit handling asks for it on the shooter's peer).
  if (room::NetworkView* v = view()) v->set_transfer_rule([](room::ActorId) { return true; });
  object().set_layer(engine().layer("Player"));
  show_name();
}

void AI_Control::on_frame() { walk_ring(engine().clock().delta()); }

void AI_Control::on_after_frame() { keep_upright(); }

void AI_Control::AddScore() {
  player_score += kKillReward;
  player_box += kKillReward;
}

}  // namespace rf
