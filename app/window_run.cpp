#include "app/window_run.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <thread>

#include "app/game_input_names.h"
#include "platform/window/frame_steps.h"

namespace rf::app {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

long peak_rss_kib() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

std::unique_ptr<window::WindowClient> open_window(const AppOptions& o, const std::string& content_root) {
  if (!window::display_available()) {
    std::fprintf(stderr,
                 "ringfire: no display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are unset); running headless\n");
    return nullptr;
  }
  auto client = std::make_unique<window::WindowClient>();
  window::WindowClientSettings settings;
  settings.window.width = o.window_width;
  settings.window.height = o.window_height;
  settings.input = game_input_names();
  std::string error;
  if (!client->open(content_root, settings, error)) {
    std::fprintf(stderr, "ringfire: %s; running headless\n", error.c_str());
    return nullptr;
  }
  return client;
}

void RenderReport::record(double work, double interval, const window::GlStats& stats) {
  work_ms.push_back(work * 1e3);
  interval_ms.push_back(interval * 1e3);
  draw_calls.push_back(stats.draw_calls);
  quads.push_back(stats.quads);
}

void RenderReport::add_to(nlohmann::json& r, window::WindowClient& client) const {
  auto stats = [](const std::vector<double>& v) {
    return nlohmann::json{{"median", FrameReport::quantile(v, 0.5)},
                          {"p99", FrameReport::quantile(v, 0.99)},
                          {"max", v.empty() ? 0.0 : *std::max_element(v.begin(), v.end())}};
  };
  auto mean = [](const std::vector<int>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  };
  // The first frame's interval is the start-up, not a frame.
  std::vector<double> intervals(interval_ms.begin() + std::min<size_t>(1, interval_ms.size()), interval_ms.end());
  window::Window& w = client.window();
  r["render"] = {
      {"backend", "window"},
      {"window", {w.drawable_width(), w.drawable_height()}},
      {"ui_scale", client.scale().scale()},
      {"vsync", w.vsync()},
      {"refresh_hz", w.refresh_hz()},
      {"startup_ms", startup_ms},
      {"frames_drawn", work_ms.size()},
      {"engine_steps", steps},
      {"frame_work_ms", stats(work_ms)},
      {"frame_interval_ms", stats(intervals)},
      {"draw_calls_per_frame", {{"mean", mean(draw_calls)},
                                {"max", draw_calls.empty() ? 0 : *std::max_element(draw_calls.begin(), draw_calls.end())}}},
      {"quads_per_frame", {{"mean", mean(quads)}, {"max", quads.empty() ? 0 : *std::max_element(quads.begin(), quads.end())}}},
      {"peak_rss_mib", static_cast<double>(peak_rss_kib()) / 1024.0},
  };
}

namespace {

// The frame period the game's display settings ask for: N vertical blanks with vertical sync, the
// target frame rate without it, or none (as fast as it goes). The swap interval follows the setting.
class DisplayPacing {
 public:
  explicit DisplayPacing(window::Window& window) : window_(window) {}
  double period(const DisplaySettings& d) {
    if (d.vsync_count != applied_vsync_) {
      window_.set_swap_interval(std::max(d.vsync_count, 0));
      applied_vsync_ = d.vsync_count;
    }
    if (d.vsync_count > 0) return d.vsync_count / static_cast<double>(std::max(window_.refresh_hz(), 1));
    if (d.target_frame_rate > 0) return 1.0 / d.target_frame_rate;
    return 0;
  }

 private:
  window::Window& window_;
  int applied_vsync_ = 1;  // the window opens with one blank per swap
};

}  // namespace

// Each window frame runs the engine steps its wall time holds (window/frame_steps.h), then draws
// once; vsync (or a sleep when the driver gives none) holds the frame to the display's rate.
void run_window_loop(GameRun& run, window::WindowClient& client, RenderReport& render, volatile std::sig_atomic_t& stop) {
  Engine& engine = run.engine;
  window::StepRules rules;
  rules.step = engine.step();
  DisplayPacing pacing(client.window());
  double owed = rules.step;  // the first frame runs a step, so it shows the loaded scene
  auto last = Clock::now();
  bool running = true;
  bool first = true;
  while (running && !stop) {
    const auto frame_start = Clock::now();
    const double elapsed = std::chrono::duration<double>(frame_start - last).count();
    last = frame_start;
    const double period = pacing.period(engine.display());
    if (!client.poll(engine)) break;
    client.begin_frame(elapsed);
    const window::FrameSteps plan = window::plan_frame_steps(rules, owed, elapsed, period);
    owed = plan.owed;
    int steps = 0;
    for (; running && steps < plan.steps; ++steps) running = step_game(run);
    render.steps += steps;
    client.present(engine);
    const double work = seconds_since(frame_start);
    render.record(work, plan.interval, client.last_frame());
    if (first) {
      render.startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - render.startup_started).count();
      first = false;
    }
    if (period > 0) std::this_thread::sleep_until(frame_start + std::chrono::duration<double>(period));
  }
}

}  // namespace rf::app
