// The browser build's front: the game on the page's canvas (platform/web/web_client.h), its frames
// on the browser's animation frames with the desktop loop's fixed step and step accounting
// (platform/window/frame_steps.h). The page calls main once; main starts the frames and returns to
// the browser (its stack stays), and the last frame finishes the run and exits, which the page
// hears through Module.onExit.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <utility>
#include <vector>

#include "app/game_front.h"
#include "app/game_input_names.h"
#include "app/window_run.h"
#include "platform/web/html5_input.h"
#include "platform/web/web_client.h"
#include "platform/window/frame_steps.h"

namespace rf::app {
namespace {

double now_seconds() { return emscripten_get_now() / 1e3; }

// The report's "render" section, as the desktop window's (window_run.h) with the canvas's figures.
struct WebRenderReport {
  std::chrono::steady_clock::time_point startup_started;
  double startup_ms = 0;     // from the start of main to the first frame drawn
  double page_first_ms = 0;  // from the page's start of loading to the first frame drawn
  std::vector<double> work_ms, interval_ms;
  std::vector<int> draw_calls, quads;
  int steps = 0;

  void record(double work, double interval, const window::GlStats& stats) {
    work_ms.push_back(work * 1e3);
    interval_ms.push_back(interval * 1e3);
    draw_calls.push_back(stats.draw_calls);
    quads.push_back(stats.quads);
  }

  void add_to(nlohmann::json& r, web::WebClient& client) const {
    auto stats = [](const std::vector<double>& v) {
      return nlohmann::json{{"median", FrameReport::quantile(v, 0.5)},
                            {"p95", FrameReport::quantile(v, 0.95)},
                            {"p99", FrameReport::quantile(v, 0.99)},
                            {"max", v.empty() ? 0.0 : *std::max_element(v.begin(), v.end())}};
    };
    auto counts = [](const std::vector<int>& v) {
      const double mean = v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
      return nlohmann::json{{"mean", mean}, {"max", v.empty() ? 0 : *std::max_element(v.begin(), v.end())}};
    };
    // The first frame's interval is the start-up, not a frame.
    std::vector<double> intervals(interval_ms.begin() + std::min<size_t>(1, interval_ms.size()), interval_ms.end());
    web::WebWindow& w = client.window();
    r["render"] = {
        {"backend", "webgl"},
        {"window", {w.drawable_width(), w.drawable_height()}},
        {"pixel_ratio", w.pixel_ratio()},
        {"ui_scale", client.scale().scale()},
        {"startup_ms", startup_ms},
        {"page_first_frame_ms", page_first_ms},
        {"frames_drawn", work_ms.size()},
        {"engine_steps", steps},
        {"frame_work_ms", stats(work_ms)},
        {"frame_interval_ms", stats(intervals)},
        {"draw_calls_per_frame", counts(draw_calls)},
        {"quads_per_frame", counts(quads)},
    };
  }
};

class WebFront final : public GameFront {
 public:
  WebFront(std::unique_ptr<web::WebClient> client, std::chrono::steady_clock::time_point started)
      : client_(std::move(client)), input_(client_->render_settings(), game_input_names()) {
    render_.startup_started = started;
    std::string error;
    if (!html5_.attach(error)) std::fprintf(stderr, "ringfire: %s; playing without input\n", error.c_str());
    client_->draw_sticks(&input_.sticks());
  }
  bool has_touch() const override { return web::Html5Input::has_touch(); }
  void attach(Engine&) override {}
  void add_report(FrameReport& report) override {
    report.add_contributor([this](nlohmann::json& r) { render_.add_to(r, *client_); });
  }
  // Before every engine step: the canvas's size for the cameras, then the input's held keys, sticks
  // and slider (the page's events reach it once per frame, before the steps).
  void before_step(Engine& engine) override {
    client_->before_step(engine);
    input_.before_step(engine);
  }
  bool capture(Engine& engine, const std::string& file, std::string& error) override {
    return client_->capture(engine, file, error);
  }
  void run(GameRun& run, volatile std::sig_atomic_t& stop) override {
    run_ = &run;
    stop_ = &stop;
    rules_.step = run.engine.step();
    owed_ = rules_.step;  // the first frame runs a step, so it shows the loaded scene
    last_ = now_seconds();
    EM_ASM({ Module['ringfireLooping'] = true; });
    // Frame rate 0: the browser's animation frames. Never returns; main's stack stays for the frames.
    emscripten_set_main_loop_arg(&WebFront::tick, this, 0, 1);
  }

 private:
  static void tick(void* front) { static_cast<WebFront*>(front)->frame(); }

  void frame() {
    const double start = now_seconds();
    const double elapsed = start - last_;
    last_ = start;
    client_->begin_frame(elapsed);
    html5_.pump(input_, run_->engine, client_->scale());
    // The browser paces the frames and does not say its period: the step alone snaps the interval.
    const window::FrameSteps plan = window::plan_frame_steps(rules_, owed_, elapsed, 0);
    owed_ = plan.owed;
    bool running = !*stop_;
    int steps = 0;
    for (; running && steps < plan.steps; ++steps) running = step_game(*run_);
    render_.steps += steps;
    client_->present(run_->engine);
    render_.record(now_seconds() - start, plan.interval, client_->last_frame());
    if (render_.work_ms.size() == 1) first_frame();
    if (!running || *stop_) end();
  }

  void first_frame() {
    render_.startup_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - render_.startup_started).count();
    render_.page_first_ms = EM_ASM_DOUBLE({
      const ms = performance.now();
      if (Module['ringfireFirstFrame']) Module['ringfireFirstFrame'](ms);
      return ms;
    });
  }

  // The run's end: no more frames, the run's finish (which closes this front), then the exit the
  // page waits for.
  void end() {
    emscripten_cancel_main_loop();
    GameRun& run = *run_;
    const int code = run.finish();  // `this` is gone from here on
    emscripten_force_exit(code);
  }

  std::unique_ptr<web::WebClient> client_;
  window::WindowInput input_;
  web::Html5Input html5_;
  WebRenderReport render_;
  GameRun* run_ = nullptr;
  volatile std::sig_atomic_t* stop_ = nullptr;
  window::StepRules rules_;
  double owed_ = 0, last_ = 0;
};

}  // namespace

std::unique_ptr<GameFront> open_front(const AppOptions& o, const std::string& content_root,
                                      std::chrono::steady_clock::time_point started) {
  if (o.headless) return nullptr;
  auto client = std::make_unique<web::WebClient>();
  std::string error;
  if (!client->open(content_root, web::WebClientSettings{}, error)) {
    // Headless here would hold the page's only thread until the run ends, or for ever: say why and stop.
    std::fprintf(stderr, "ringfire: %s: this browser cannot draw the game (\"headless\" in the query plays it "
                 "without a picture)\n", error.c_str());
    std::exit(1);
  }
  return std::make_unique<WebFront>(std::move(client), started);
}

}  // namespace rf::app
