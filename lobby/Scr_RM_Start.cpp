#include "lobby/Scr_RM_Start.h"

#include "platform/room/room_client.h"

namespace rf {

void Scr_RM_Start::on_create() {
  expose("Btn_Online", [this] { Btn_Online(); });
  expose("Btn_Offline", [this] { Btn_Offline(); });
  expose("notnet", [this] { notnet(); });
  notnet();
  if (engine().singletons().get<OfflineRun>()) begin();
}

void Scr_RM_Start::on_enable() { begin(); }

void Scr_RM_Start::begin() {
  if (begun_) return;
  begun_ = true;
  room::RoomClient* rc = room();
  if (!rc) return;
  const bool held_offline = engine().singletons().get<OfflineRun>() != nullptr;
  rc->set_offline_mode(held_offline);
  engine().load_scene("room_name");
}

void Scr_RM_Start::Btn_Online() {
  if (engine().internet_reachable()) {
    if (auto* rc = room()) rc->set_offline_mode(false);
    engine().load_scene("room_name");
    return;
  }
  if (SceneObject* panel = panel_not_net.get()) panel->set_active(true);
  // Every press schedules its own hiding; the first one hides the panel.
  after("notnet", kNoNetSeconds, [this] { notnet(); });
}

void Scr_RM_Start::Btn_Offline() {
  room::RoomClient* rc = room();
  if (!rc) return;
  if (rc->connected()) {
    rc->disconnect();
    return;
  }
  rc->set_offline_mode(true);
  engine().load_scene("room_name");
}

void Scr_RM_Start::notnet() {
  if (SceneObject* panel = panel_not_net.get()) panel->set_active(false);
}

}  // namespace rf
