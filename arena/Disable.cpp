/*
 * Loads the timer at start, drains it by frame time, then deactivates its own object.
 */
#include "arena/Disable.h"

#include "platform/engine/engine.h"

namespace rf {

void Disable::on_start() {
  timer = kShowSeconds;
  engine().log().info("提示框");
}

void Disable::on_frame() {
  timer -= engine().clock().delta();
  if (timer <= 0) object().set_active(false);
}

}  // namespace rf
