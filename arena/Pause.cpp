/*
 * Exposes two calls that write the clock's scale outright: resuming gives 1, whatever scale ran
 * before.
 */
#include "arena/Pause.h"

#include "platform/engine/engine.h"

namespace rf {

void Pause::GamePause() { engine().clock().set_time_scale(0); }
void Pause::GameResume() { engine().clock().set_time_scale(1); }

void Pause::on_create() {
  expose("GamePause", [this] { GamePause(); });
  expose("GameResume", [this] { GameResume(); });
}

}  // namespace rf
