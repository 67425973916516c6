#include "lobby/ads_loading.h"

#include "platform/room/room_client.h"

namespace rf {

void ads_loading::on_start() { start_routine(loadgo()); }

Routine ads_loading::loadgo() {
  engine().log().info("loadgo() : 加载5s");
  co_await wait_seconds(kWaitSeconds);
  engine().log().info("进入离线模式");
  if (auto* rc = room()) {
    if (rc->connected()) rc->disconnect();
    rc->set_offline_mode(true);
  }
  engine().load_scene("room_name");
}

}  // namespace rf
