// Named invocations and waiting routines under time scale 1 and 0.
#include <gtest/gtest.h>

#include "platform/engine/engine.h"

namespace rf {
namespace {

// Times named calls and coroutine routines on an engine that advances 0.1 s per frame, so ten
// frames make one second. Host is an empty behaviour that owns what is scheduled through it, and
// its calls and routines end when its object is destroyed. Named calls and wait_seconds follow
// game time and stand still at time scale zero, while wait_real_seconds keeps going.
struct Host : Behaviour {};

struct SchedulerTest : ::testing::Test {
  Engine e{EngineConfig{.step = 0.1}};
  // Must stay declared after e, since members are initialised in order and this one uses the
  // engine.
  Host* host = e.create_object("host")->add<Host>();
  void run(int frames) {
    for (int i = 0; i < frames; ++i) e.frame();
  }
};

TEST_F(SchedulerTest, AfterAndEveryRunOnGameTime) {
  int once = 0, repeat = 0;
  host->after("once", 1.0f, [&] { ++once; });
  host->every("tick", 1.0f, 0.5f, [&] { ++repeat; });
  EXPECT_TRUE(host->is_pending("once"));
  run(9);
  EXPECT_EQ(once, 0);
  EXPECT_EQ(repeat, 0);
  run(1);  // t = 1.0
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeat, 1);
  EXPECT_FALSE(host->is_pending("once"));
  EXPECT_TRUE(host->is_pending("tick"));
  run(10);  // t = 2.0: ticks at 1.5 and 2.0
  EXPECT_EQ(repeat, 3);
  host->cancel("tick");
  run(10);
  EXPECT_EQ(repeat, 3);
}

TEST_F(SchedulerTest, TimeScaleZeroStopsGameTimeButNotRealTime) {
  int invoked = 0;
  int game_steps = 0, real_steps = 0;
  host->every("tick", 0.2f, 0.2f, [&] { ++invoked; });
  // The counter is a parameter and not a capture: parameters live in the coroutine's frame, while
  // captures would die with the temporary lambda at the end of this statement.
  host->start_routine([](int& n) -> Routine {
    for (;;) {
      co_await wait_seconds(0.3f);
      ++n;
    }
  }(game_steps));
  host->start_routine([](int& n) -> Routine {
    for (;;) {
      co_await wait_real_seconds(0.3f);
      ++n;
    }
  }(real_steps));
  e.clock().set_time_scale(0);
  run(30);  // three seconds of real time
  EXPECT_EQ(invoked, 0);
  EXPECT_EQ(game_steps, 0);
  EXPECT_EQ(real_steps, 10);
  EXPECT_EQ(e.clock().delta(), 0.0f);
  EXPECT_FLOAT_EQ(e.clock().unscaled_delta(), 0.1f);
  e.clock().set_time_scale(1);
  run(6);
  // Six frames give 0.6 s of game time: three ticks of 0.2 s and, below, two waits of 0.3 s.
  EXPECT_EQ(invoked, 3);
  EXPECT_EQ(game_steps, 2);
}

TEST_F(SchedulerTest, RoutineRunsToFirstWaitAtOnceAndStopsWithItsOwner) {
  std::vector<int> steps;
  SceneObject* o = e.create_object("owner");
  auto* h = o->add<Host>();
  h->start_routine([](std::vector<int>& s) -> Routine {
    s.push_back(1);
    co_await wait_seconds(0.2f);
    s.push_back(2);
    co_await next_frame();
    s.push_back(3);
    co_await wait_seconds(10);
    s.push_back(4);
  }(steps));
  EXPECT_EQ(steps, (std::vector<int>{1}));
  run(2);
  EXPECT_EQ(steps, (std::vector<int>{1, 2}));
  run(1);
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
  e.destroy(o);
  // 200 frames are 20 s, well past the 10 s wait, so a surviving routine would have added the 4.
  run(200);
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(e.scheduler().live_routines(), 0u);
}

TEST_F(SchedulerTest, InvocationsOfADestroyedBehaviourNeverRun) {
  int ran = 0;
  SceneObject* o = e.create_object("owner");
  o->add<Host>()->after("later", 0.5f, [&] { ++ran; });
  e.destroy(o);
  run(10);
  EXPECT_EQ(ran, 0);
}

TEST_F(SchedulerTest, OneSecondAtSixtyHertzFiresOnTheSixtiethFrame) {
  Engine e60;
  auto* h = e60.create_object("h")->add<Host>();
  int fired_at = -1;
  h->after("release", 1.0f, [&] { fired_at = static_cast<int>(e60.clock().frame()); });
  for (int i = 0; i < 61; ++i) e60.frame();
  // The call is due on frame 60 and not 61, even though sixty steps of 1/60 need not add up to
  // exactly 1 in floating point.
  EXPECT_EQ(fired_at, 60);
}

}  // namespace
}  // namespace rf
