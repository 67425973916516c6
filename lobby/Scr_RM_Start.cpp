#include "lobby/Scr_RM_Start.h"

#include "platform/device/online_play.h"
#include "platform/engine/local_text.h"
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
  const bool held_offline = engine().singletons().get<OfflineRun>() != nullptr ||
                            engine().singletons().get<device::OnlinePlayUnavailable>() != nullptr;
  rc->set_offline_mode(held_offline);
  engine().load_scene("room_name");
}

void Scr_RM_Start::Btn_Online() {
  if (const auto* no_online = engine().singletons().get<device::OnlinePlayUnavailable>()) {
    say_on_panel(no_online->start_key);
    return;
  }
  if (engine().internet_reachable()) {
    if (auto* rc = room()) rc->set_offline_mode(false);
    engine().load_scene("room_name");
    return;
  }
  say_on_panel({});
}

void Scr_RM_Start::say_on_panel(const std::string& key) {
  if (SceneObject* panel = panel_not_net.get()) {
    if (!key.empty())
      for (Transform* child : panel->transform().children())
        if (auto* text = child->object().get<LocalText>()) text->key = key;
    panel->set_active(true);
  }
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
