// Per-frame overhead of the engine itself: N objects, each with one empty behaviour.
#include <benchmark/benchmark.h>

#include "platform/engine/engine.h"

namespace {

// Overrides the frame callback with an empty body, so that the time measured is the engine's own.
struct Empty : rf::Behaviour {
  void on_frame() override {}
};

void BM_FrameWithEmptyBehaviours(benchmark::State& state) {
  rf::Engine engine;
  for (int64_t i = 0; i < state.range(0); ++i) engine.create_object("o")->add<Empty>();
  engine.frame();  // starts
  for (auto _ : state) engine.frame();
  state.counters["objects"] = static_cast<double>(state.range(0));
  // Inverting the rate gives time divided by objects times iterations: a 50 µs frame over 1000
  // objects comes out as 50 ns, printed in seconds with a unit prefix.
  state.counters["ns_per_object"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithEmptyBehaviours)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Creating and destroying short-lived objects, as bullets do every frame.
void BM_SpawnAndDestroy(benchmark::State& state) {
  // The 10000 standing objects make the churn happen in a populated engine.
  rf::Engine engine;
  for (int i = 0; i < 10000; ++i) engine.create_object("o")->add<Empty>();
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) engine.destroy(engine.create_object("b"));
    engine.frame();
  }
  // Counts objects, not frames: each iteration makes and destroys 100.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SpawnAndDestroy)->Unit(benchmark::kMicrosecond);

void BM_TagSearch(benchmark::State& state) {
  rf::Engine engine;
  // One object in ten matches, so the search finds 1000 of 10000.
  for (int i = 0; i < 10000; ++i) engine.create_object("o")->set_tag(i % 10 == 0 ? "Amm" : "Other");
  for (auto _ : state) benchmark::DoNotOptimize(engine.find_with_tag("Amm"));
}
BENCHMARK(BM_TagSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
