#pragma once
// The window's step accounting: each window frame takes the wall time since the last one and runs
// as many fixed engine steps as that time holds (usually one at 60 Hz); what is left over is owed
// to the next frame. An interval within `snap_seconds` of the display's period or of the step
// counts as exactly that, so a 60 Hz display runs one step per frame without jitter. A stall is
// not caught up: at most `max_owed_seconds` of one interval counts, at most `max_steps_per_frame`
// steps run, and a frame that runs that many keeps at most one step owed, so a slower machine
// falls behind the wall clock rather than spiral.
namespace rf::window {

struct StepRules {
  double step = 1.0 / 60;          // the engine's fixed step, seconds
  int max_steps_per_frame = 4;
  double max_owed_seconds = 0.25;  // of one interval (a dragged window, a debugger)
  double snap_seconds = 1e-3;
};

struct FrameSteps {
  int steps = 0;        // engine steps to run this frame
  double owed = 0;      // wall time still owed once they ran, carried to the next frame
  double interval = 0;  // the frame's interval as counted (snapped, never negative)
};

// `owed`: what the previous frame left; `elapsed`: wall seconds since it began (a negative or
// not-a-number reading counts as none); `period`: the display's frame period (0: none).
FrameSteps plan_frame_steps(const StepRules& rules, double owed, double elapsed, double period);

}  // namespace rf::window
