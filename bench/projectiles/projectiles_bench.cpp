// One frame of the projectile renderer at 10,000 and 100,000 live projectiles: ageing and
// culling, the matrices, the batches and their submission to the engine's instanced drawing
// (which shares the renderer's block of matrices for the frame, as a back end would read them).
// Lives are long, so the population stays put while the benchmark runs.
#include <benchmark/benchmark.h>

#include "arena/ProjectileRenderer.h"
#include "platform/engine/engine.h"

namespace {

rf::ProjectileRenderer* populate(rf::Engine& e, int count) {
  auto* r = e.create_object("Projectiles")->add<rf::ProjectileRenderer>();
  r->mesh = "quad";
  r->material = {"circle", {1, 0.8f, 0.3f, 1}};
  r->life = 1e9f;
  uint32_t seed = 777;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < count; ++i)
    r->SpawnProjectile({next(-200, 200), next(-200, 200), 0}, rf::Quat::from_z_degrees(next(0, 360)), i % 4, 1);
  return r;
}

void BM_ProjectileFrame(benchmark::State& state) {
  rf::Engine e;
  rf::ProjectileRenderer* r = populate(e, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    e.graphics().begin_frame();
    r->UpdateProjectiles(1.0f / 60);
    r->BatchAndRender();
    benchmark::DoNotOptimize(e.graphics().instanced_batches().data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["calls"] = static_cast<double>(e.graphics().instanced_batches().size());
}
BENCHMARK(BM_ProjectileFrame)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The parts on their own, to see where a frame goes.
void BM_ProjectileUpdate(benchmark::State& state) {
  rf::Engine e;
  rf::ProjectileRenderer* r = populate(e, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    r->UpdateProjectiles(1.0f / 60);
    benchmark::DoNotOptimize(r->projectiles.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectileUpdate)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_ProjectileBatch(benchmark::State& state) {
  rf::Engine e;
  rf::ProjectileRenderer* r = populate(e, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    e.graphics().begin_frame();
    r->BatchAndRender();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectileBatch)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
