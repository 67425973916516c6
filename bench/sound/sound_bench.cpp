// Cost of one audio callback's mixing (1024 stereo frames, about 23 ms of sound at 44.1 kHz) by the
// number of voices, and of what the developer overlay gathers each frame it is open.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/overlay/overlay_data.h"
#include "platform/sound/mixer.h"

namespace {

using rf::sound::MixCommand;

void BM_MixCallback(benchmark::State& state) {
  const auto voices = size_t(state.range(0));
  rf::sound::Mixer mixer(voices);
  auto mono = std::make_shared<rf::sound::SoundClip>();
  for (int i = 0; i < 44100; ++i) mono->samples.push_back(int16_t((i * 37) % 20000 - 10000));
  auto stereo = std::make_shared<rf::sound::SoundClip>(*mono);
  stereo->channels = 2;
  for (uint32_t v = 1; v <= voices; ++v) mixer.apply({MixCommand::Op::Play, v, v % 4 ? mono : stereo, 0.3f, true});
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    mixer.mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = double(mixer.stats().voices);
}
BENCHMARK(BM_MixCallback)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_OverlayGather(benchmark::State& state) {
  rf::Engine engine;
  for (int i = 0; i < 500; ++i) engine.create_object("o");
  rf::overlay::OverlayStats stats;
  double now = 0, ms = 1;
  for (auto _ : state) {
    stats.record_frame(ms += 0.01);
    now += 1.0 / 60;
    benchmark::DoNotOptimize(stats.gather(engine, now));
  }
}
BENCHMARK(BM_OverlayGather)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
