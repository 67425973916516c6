#include "frame_steps.h"

#include <algorithm>
#include <cmath>

namespace rf::window {
namespace {

double counted_interval(const StepRules& rules, double elapsed, double period) {
  if (!(elapsed > 0)) return 0;  // also not-a-number
  if (period > 0 && std::abs(elapsed - period) < rules.snap_seconds) elapsed = period;
  if (std::abs(elapsed - rules.step) < rules.snap_seconds) elapsed = rules.step;
  return elapsed;
}

}  // namespace

FrameSteps plan_frame_steps(const StepRules& rules, double owed, double elapsed, double period) {
  FrameSteps out;
  out.interval = counted_interval(rules, elapsed, period);
  if (!std::isfinite(owed)) owed = 0;
  out.owed = owed + std::min(out.interval, rules.max_owed_seconds);
  if (!(rules.step > 0)) return out;
  // A step is due when the owed time reaches it within a microsecond, so rounding never skips one.
  while (out.owed >= rules.step - 1e-6 && out.steps < rules.max_steps_per_frame) {
    out.owed -= rules.step;
    ++out.steps;
  }
  if (out.steps == rules.max_steps_per_frame) out.owed = std::min(out.owed, rules.step);
  return out;
}

}  // namespace rf::window
