// The window's step accounting: how many fixed steps a frame runs for the wall time it took, and
// what it carries over.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/window/frame_steps.h"

namespace rf::window {
namespace {

constexpr double kStep = 1.0 / 60;

TEST(FrameSteps, OneFrameRunsTheStepsItsTimeHoldsAndCarriesTheRest) {
  struct Case {
    const char* what;
    double owed;     // in steps, before the frame
    double elapsed;  // seconds
    double period;   // the display's, seconds (0: none)
    int steps;
    double owed_after;  // in steps
    double interval;    // seconds, as counted
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"a 60 Hz frame a little late counts as one period", 0, kStep + 4e-4, kStep, 1, 0, kStep},
      {"near the step without a display period, it is the step", 0, kStep - 9e-4, 0, 1, 0, kStep},
      {"a frame and a half runs one step and owes half", 0, 1.5 * kStep, 0, 1, 0.5, 1.5 * kStep},
      {"the half owed completes the next step", 0.5, 1.5 * kStep, 0, 2, 0, 1.5 * kStep},
      {"a 30 Hz display runs two steps a frame", 0, 2 * kStep, 2 * kStep, 2, 0, 2 * kStep},
      {"a 120 Hz frame owes half a step", 0, 0.5 * kStep + 3e-4, 0.5 * kStep, 0, 0.5, 0.5 * kStep},
      {"a long stall is capped at four steps and one owed", 0, 5.0, kStep, 4, 1, 5.0},
      {"a stall past the catch-up cap keeps at most a step", 0.9, 4 * kStep, 0, 4, 0.9, 4 * kStep},
      {"no time passed: nothing runs, nothing changes", 0.25, 0, kStep, 0, 0.25, 0},
      {"a clock that went back counts as no time", 0.5, -1.0, kStep, 0, 0.5, 0},
      {"a reading that is not a number counts as no time", 0.5, nan, kStep, 0, 0.5, 0},
      {"a step owed from the start runs at once", 1, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const FrameSteps f = plan_frame_steps({.step = kStep}, c.owed * kStep, c.elapsed, c.period);
    EXPECT_EQ(f.steps, c.steps) << c.what;
    EXPECT_NEAR(f.owed / kStep, c.owed_after, 1e-3) << c.what;
    EXPECT_NEAR(f.interval, c.interval, 1e-9) << c.what;
  }
}

// Over many frames nothing is lost to rounding and nothing runs twice: the steps match the wall
// time, one frame at a time.
TEST(FrameSteps, ManyFramesAddUpToTheWallTime) {
  struct Case {
    const char* what;
    double elapsed;
    double period;
    int frames;
    int steps;
  };
  const Case cases[] = {
      {"a thousand frames of a millisecond are one second", 0.001, 0, 1000, 60},
      {"ten thousand frames of 0.1 ms are one second", 0.0001, 0, 10000, 60},
      {"a 120 Hz display runs a step every second frame", 0.5 * kStep, 0.5 * kStep, 120, 60},
      {"a 144 Hz display", 1.0 / 144, 1.0 / 144, 144, 60},
      {"a 60 Hz display with its reading off by 0.9 ms", kStep + 9e-4, kStep, 60, 60},
  };
  for (const Case& c : cases) {
    double owed = 0;
    int steps = 0, most = 0;
    for (int i = 0; i < c.frames; ++i) {
      const FrameSteps f = plan_frame_steps({.step = kStep}, owed, c.elapsed, c.period);
      owed = f.owed;
      steps += f.steps;
      most = std::max(most, f.steps);
    }
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_LE(most, c.elapsed < kStep ? 1 : 2) << c.what;
    EXPECT_GE(owed, -1e-6) << c.what;
    EXPECT_LT(owed, kStep) << c.what;
  }
}

TEST(FrameSteps, ADegenerateStepRunsNothing) {
  for (const double step : {0.0, -kStep, std::numeric_limits<double>::quiet_NaN()}) {
    const FrameSteps f = plan_frame_steps({.step = step}, 0, kStep, kStep);
    EXPECT_EQ(f.steps, 0) << step;
  }
}

}  // namespace
}  // namespace rf::window
