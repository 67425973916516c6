// A headless offline arena under load: fighters (bots) each carrying the 18 heroes of the catalogue,
// all firing, and a box supply kept topped up. Each benchmark iteration is one engine frame; the
// counters give the median and p99 frame time over the measured frames and the live bullets.
//
//   spread: fighters spread evenly over the arena (a jittered grid, so twice the fighters put twice
//           as many near the camera), the camera over its centre; rings farther than 60 units from
//           the camera are inactive, as in the game.
//   crowd:  every fighter within 55 units of the camera, so every hero fires: the worst case.
//   mixed:  BM_MixedFrame: of the fighters, 8 in 50 are avatars of the local player firing with
//           "Fire1", the rest bots running their whole logic (sensor and lock, wander and chase,
//           hero choice and building, the state stream), all starting as in crowd. The scene has
//           no camera, so no ring is ever hidden: everything fires wherever the bots walk.
//
// Bots run their own logic in every run: they walk, lock onto the nearest fighter and fire while
// they hold a target. Fighters are kept alive (health topped up) and hero units lost in fights are
// rebuilt once a second between frames (as bots rebuild them), so the load stays put; that upkeep
// is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include "bench/support/bench_arena.h"

namespace rf {
namespace {

using namespace rf::bench;
using Clock = std::chrono::steady_clock;
constexpr int kMeasuredFrames = 600;

void measure(benchmark::State& state, const Load& load) {
  BenchArena arena(load);
  int n = 0;
  for (; n < kWarmupFrames; ++n) {
    arena.maintain(n);
    arena.frame();
  }
  std::vector<double> ms;
  double bullets = 0, heroes = 0;
  for (auto _ : state) {
    arena.maintain(n++);
    const auto t0 = Clock::now();
    arena.frame();
    const double d = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(d);
    ms.push_back(d * 1000);
    bullets += static_cast<double>(arena.bullets());
    heroes += static_cast<double>(arena.firing_heroes());
  }
  const double frames = static_cast<double>(ms.size());
  state.counters["median_ms"] = quantile(ms, 0.5);
  state.counters["p99_ms"] = quantile(ms, 0.99);
  state.counters["bullets"] = bullets / frames;
  state.counters["active_heroes"] = heroes / frames;
  state.counters["local_units"] = arena.local_units();
}

void BM_ArenaFrame(benchmark::State& state) {
  measure(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0});
}

// 8 avatars in 50 fighters, the rest bots with their whole logic, 4 boxes per fighter, all firing.
void BM_MixedFrame(benchmark::State& state) {
  const int fighters = static_cast<int>(state.range(0));
  measure(state, {.fighters = fighters,
                  .boxes = fighters * 4,
                  .crowd = true,
                  .avatars = std::max(1, fighters * 8 / 50),
                  .every_ring = true});
}

BENCHMARK(BM_ArenaFrame)
    ->ArgNames({"fighters", "boxes", "crowd"})
    ->Args({50, 200, 0})
    ->Args({100, 400, 0})
    ->Args({50, 200, 1})
    ->Args({100, 400, 1})
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MixedFrame)
    ->ArgNames({"fighters"})
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rf

BENCHMARK_MAIN();
