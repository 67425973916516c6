#pragma once
// How smoothly a remote copy follows its owner: the copy's shown position each frame against the
// owner's true path, shifted by the delay that fits best.
//   stall frames  the copy stands (moves under 0.001 units) while the shifted truth moves (over 0.05)
//   teleports     the copy jumps more than `teleport_units` in one frame
//   rms / max     position error against the shifted truth
//   delay_ms      the shift that gives the smallest RMS error: how far behind the copy is shown
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/engine/geometry.h"

namespace rf::bench {

struct SmoothnessRules {
  double step_s = 1.0 / 60;
  float teleport_units = 1.5;   // twice the fastest dash covers in a frame
  float stand_units = 0.001f;
  float moving_units = 0.05f;   // the truth moves over 3 units a second
  double max_delay_ms = 2000;
};

struct Smoothness {
  size_t frames = 0;      // frames compared
  size_t missing = 0;     // frames in which the copy did not exist
  size_t stall_frames = 0;
  size_t teleports = 0;
  double rms = 0, max = 0;
  double delay_ms = 0;
};

// `truth` and `shown` hold one entry per frame on the same clock; frames before `from` are left out.
Smoothness measure(const std::vector<Vec3>& truth, const std::vector<std::optional<Vec3>>& shown, size_t from,
                   const SmoothnessRules& rules = {});

}  // namespace rf::bench
