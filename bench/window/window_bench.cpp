// The window client under a full arena: fighters each carrying the 18 heroes of the catalogue, all
// within the camera's view and firing (the arena bench's "crowd" load, one of them the local
// player's avatar firing with "Fire1"), drawn every frame through the GL back end into a window.
// Each frame is timed whole: the engine step, building the draw list, drawing and the swap (with
// glFinish, so the GPU's work is counted; vsync off). Prints one JSON object.
//
//   window_bench [FRAMES [FIGHTERS]]      defaults 1200 frames, 8 fighters
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bin/window_bench   (or SDL_VIDEODRIVER=offscreen)
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include <sys/resource.h>

#include "platform/render/scene_draw_list.h"
#include "platform/window/window_client.h"
#include "bench/support/bench_arena.h"

namespace rf {
namespace {

using namespace rf::bench;
using Clock = std::chrono::steady_clock;

int run(int frames, int fighters) {
  window::WindowClient client;
  window::WindowClientSettings settings;
  settings.window.vsync = false;
  std::string error;
  if (!client.open(RINGFIRE_SOURCE_CONTENT, settings, error)) {
    std::fprintf(stderr, "window_bench: %s\n", error.c_str());
    return 1;
  }
  BenchArena arena({.fighters = fighters, .boxes = fighters * 4, .crowd = true, .avatars = 1});
  Engine& engine = arena.engine();
  std::vector<double> total, draw;
  std::vector<int> calls, quads;
  double bullets = 0, heroes = 0;
  for (int n = 0; n < kWarmupFrames + frames; ++n) {
    arena.maintain(n);
    client.poll(engine);
    client.before_step(engine);
    engine.input().set_button("Fire1", true);
    const auto t0 = Clock::now();
    engine.frame();
    const auto t1 = Clock::now();
    client.present(engine);
    glFinish();
    const auto t2 = Clock::now();
    if (n < kWarmupFrames) continue;
    total.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    draw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    calls.push_back(client.last_frame().draw_calls);
    quads.push_back(client.last_frame().quads);
    bullets += static_cast<double>(arena.bullets());
    heroes += static_cast<double>(arena.firing_heroes());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double n = static_cast<double>(total.size());
  const json out = {
      {"frames", total.size()},
      {"fighters", fighters},
      {"active_heroes", heroes / n},
      {"bullets", bullets / n},
      {"frame_ms", {{"median", quantile(total, 0.5)}, {"p95", quantile(total, 0.95)}, {"p99", quantile(total, 0.99)}}},
      {"draw_ms", {{"median", quantile(draw, 0.5)}, {"p99", quantile(draw, 0.99)}}},
      {"draw_calls_per_frame", std::accumulate(calls.begin(), calls.end(), 0.0) / n},
      {"quads_per_frame", std::accumulate(quads.begin(), quads.end(), 0.0) / n},
      {"peak_rss_mib", static_cast<double>(usage.ru_maxrss) / 1024.0},
  };
  std::printf("%s\n", out.dump(2).c_str());
  return 0;
}

}  // namespace
}  // namespace rf

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1200;
  const int fighters = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  return rf::run(frames, fighters);
}
