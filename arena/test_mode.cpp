#include "arena/test_mode.h"

#include "data/pref_keys.h"
#include "platform/room/room_client.h"

namespace rf {

bool dev_run(const Engine& engine) { return engine.singletons().get<DevRun>() != nullptr; }

bool test_mode(Engine& engine) {
  const room::RoomClient* rc = engine.module<room::RoomClient>();
  return dev_run(engine) && rc && rc->offline_mode() && engine.prefs().get_int(pref::kTest) == 1;
}

}  // namespace rf
