// The browser's canvas under a full arena, as window_bench.cpp loads the desktop window: fighters
// each carrying the 18 heroes of the catalogue, all in view and firing, one of them the local
// player's avatar. One engine step per animation frame, each frame timed on the CPU: the step,
// building the draw list and issuing the WebGL calls ("cpu_ms"), and again once glFinish has waited
// for the browser's GPU process ("frame_ms", as the desktop bench counts; Chromium's finish does not
// wait for the drawing itself), and the interval between animation frames ("interval_ms": the
// pace the GPU process's drawing holds the page to). Prints one
// console line, "ringfire-bench {...}", and exits. Built by the browser build's web_bench target;
// the page bench.html runs it (?frames=N&fighters=N).
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "bench/support/bench_arena.h"
#include "platform/web/web_client.h"
#include "platform/window/gl_api.h"

namespace rf {
namespace {

using namespace rf::bench;

struct WebBench {
  web::WebClient client;
  std::unique_ptr<BenchArena> arena;
  int frames = 1200, fighters = 8, n = 0;
  std::vector<double> cpu, total, draw, interval;
  double last_start = 0;
  std::vector<int> calls, quads;
  double bullets = 0, heroes = 0;

  void report() const {
    const double count = static_cast<double>(total.size());
    const json out = {
        {"frames", total.size()},
        {"fighters", fighters},
        {"canvas", {client.scale().window_w, client.scale().window_h}},
        {"active_heroes", heroes / count},
        {"bullets", bullets / count},
        {"cpu_ms", {{"median", quantile(cpu, 0.5)}, {"p95", quantile(cpu, 0.95)}, {"p99", quantile(cpu, 0.99)}}},
        {"frame_ms", {{"median", quantile(total, 0.5)}, {"p95", quantile(total, 0.95)}, {"p99", quantile(total, 0.99)}}},
        {"draw_ms", {{"median", quantile(draw, 0.5)}, {"p99", quantile(draw, 0.99)}}},
        {"interval_ms", {{"median", quantile(interval, 0.5)}, {"p95", quantile(interval, 0.95)}}},
        {"draw_calls_per_frame", std::accumulate(calls.begin(), calls.end(), 0.0) / count},
        {"quads_per_frame", std::accumulate(quads.begin(), quads.end(), 0.0) / count},
    };
    std::printf("ringfire-bench %s\n", out.dump().c_str());
  }

  void frame() {
    Engine& engine = arena->engine();
    arena->maintain(n);
    client.begin_frame(engine.step());
    client.before_step(engine);
    engine.input().set_button("Fire1", true);
    // Where the desktop bench's pointer rests (the middle of Xvfb's screen), so the avatar aims alike.
    engine.input().set_mouse_position({client.scale().screen_size().x / 2, client.scale().screen_size().y / 2});
    const double t0 = emscripten_get_now();
    engine.frame();
    const double t1 = emscripten_get_now();
    client.present(engine);
    const double t2 = emscripten_get_now();
    glFinish();
    const double t3 = emscripten_get_now();
    if (n++ >= kWarmupFrames) {
      if (last_start > 0) interval.push_back(t0 - last_start);
      cpu.push_back(t2 - t0);
      total.push_back(t3 - t0);
      draw.push_back(t3 - t1);
      calls.push_back(client.last_frame().draw_calls);
      quads.push_back(client.last_frame().quads);
      bullets += static_cast<double>(arena->bullets());
      heroes += static_cast<double>(arena->firing_heroes());
    }
    last_start = t0;
    if (n < kWarmupFrames + frames) return;
    emscripten_cancel_main_loop();
    report();
    emscripten_force_exit(0);
  }
};

void tick(void* bench) { static_cast<WebBench*>(bench)->frame(); }

}  // namespace
}  // namespace rf

int main(int argc, char** argv) {
  static rf::WebBench bench;  // lives on after main returns to the browser
  if (argc > 1) bench.frames = std::max(1, std::atoi(argv[1]));
  if (argc > 2) bench.fighters = std::max(1, std::atoi(argv[2]));
  std::string error;
  if (!bench.client.open(RINGFIRE_SOURCE_CONTENT, {}, error)) {
    std::fprintf(stderr, "web_bench: %s\n", error.c_str());
    return 1;
  }
  bench.arena = std::make_unique<rf::bench::BenchArena>(
      rf::bench::Load{.fighters = bench.fighters, .boxes = bench.fighters * 4, .crowd = true, .avatars = 1});
  emscripten_set_main_loop_arg(&rf::tick, &bench, 0, 1);
  return 0;
}
