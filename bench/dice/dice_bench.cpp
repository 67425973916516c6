// What the dice board costs: one fixed physics step with three dice in flight, a whole throw
// until the dice rest, a board frame while dice fall, and a headless picture of the board.
#include <benchmark/benchmark.h>

#include <string>

#include "app/game_setup.h"
#include "dice/Control_Game.h"
#include "platform/engine/engine.h"
#include "platform/engine/geometry3d.h"
#include "platform/physics/world3d.h"
#include "platform/render/headless_renderer.h"

namespace {

using namespace rf;

// A board and three dice spun over it, as a roll makes them.
void three_dice(phys::World3D& world, uint64_t seed) {
  world.add_box({.half_extents = {12, 0.5f, 12}, .position = {0, -0.5f, 0}});
  Random random(seed);
  for (float x : {-3.0f, -1.0f, 1.0f}) {
    const int d = world.add_box({.mass = 1, .position = {x, 10, 0},
                                 .rotation = axis_angle(normalized({random.value(), random.value(), 0.2f}), random.range_float(0, 360))});
    world.set_angular_velocity(d, {random.range_float(-8, 8), random.range_float(-8, 8), random.range_float(-8, 8)});
  }
}

void BM_StepThreeDiceInFlight(benchmark::State& state) {
  phys::World3D world;
  three_dice(world, 1);
  for (int i = 0; i < 60; ++i) world.step(1.0f / 60);  // landing: the busy part
  for (auto _ : state) benchmark::DoNotOptimize(world.step(1.0f / 60));
}
BENCHMARK(BM_StepThreeDiceInFlight);

void BM_WholeThrowOfThreeDice(benchmark::State& state) {
  uint64_t seed = 1;
  for (auto _ : state) {
    phys::World3D world;
    three_dice(world, seed++);
    for (int i = 0; i < 300; ++i) world.step(1.0f / 60);
    benchmark::DoNotOptimize(world.pose(1));
  }
}
BENCHMARK(BM_WholeThrowOfThreeDice)->Unit(benchmark::kMillisecond);

struct Board {
  Engine engine;
  Board() : engine([] {
      EngineConfig c;
      c.content_root = RINGFIRE_SOURCE_CONTENT;
      return c;
    }()) {
    std::string error;
    if (!app::set_up_game(engine, {.offline = true}, error) || !engine.load_scene_now("room_dice")) std::abort();
    for (int i = 0; i < 200; ++i) engine.frame();  // rolled by hand below
    Control_Game::In(engine)->Roll();
    for (int i = 0; i < 30; ++i) engine.frame();
  }
};

// A frame of the board with three dice on it (thrown again whenever the turn has cleared them).
void BM_BoardFrameWithDice(benchmark::State& state) {
  Board board;
  for (auto _ : state) {
    if (board.engine.count_with_tag("Dice") == 0) {
      state.PauseTiming();
      Control_Game::In(board.engine)->Roll();
      state.ResumeTiming();
    }
    board.engine.frame();
  }
}
BENCHMARK(BM_BoardFrameWithDice);

void BM_HeadlessPictureOfTheBoard(benchmark::State& state) {
  Board board;
  render::HeadlessRenderer renderer;
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(board.engine));
}
BENCHMARK(BM_HeadlessPictureOfTheBoard)->Unit(benchmark::kMillisecond);

}  // namespace
