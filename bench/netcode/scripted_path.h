#pragma once
// The owner's scripted path for the smoothness benchmark: straight runs at walking speed with
// sharp turns, stops, dashes at three times the speed and an arc, then home; repeated.
#include <vector>

#include "platform/engine/geometry.h"

namespace rf::bench {

struct PathStep {
  Vec3 position;
  bool firing = false;
};

// One entry per frame of `step` seconds for `seconds`, starting at `origin`, `phase` seconds into the loop.
std::vector<PathStep> scripted_path(Vec3 origin, double seconds, double step, double phase = 0);

}  // namespace rf::bench
