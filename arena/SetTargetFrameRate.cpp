/*
 * Applies targetFrameRate as it stands at start, so a later change to the field has no effect
 * here.
 */
#include "arena/SetTargetFrameRate.h"

#include "platform/engine/engine.h"

namespace rf {

void SetTargetFrameRate::on_start() {
  DisplaySettings& display = engine().display();
  display.vsync_count = 0;
  display.target_frame_rate = targetFrameRate;
}

}  // namespace rf
