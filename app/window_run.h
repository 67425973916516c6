#pragma once
// How the executable runs: one engine frame at a time (step_game), driven by the headless loop
// (game_app.cpp) or by the window loop here, which draws at the display's rate while the engine
// keeps its fixed step (docs/ARCHITECTURE.md, "The executable").
#include <csignal>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/autopilot.h"
#include "app/frame_report.h"
#include "app/game_front.h"
#include "app/ui_script.h"
#include "platform/window/window_client.h"

namespace rf::app {

struct GameRun {
  Engine& engine;
  const AppOptions& options;
  UiScript& script;
  std::optional<Autopilot>& pilot;
  FrameReport& report;
  GameFront* front = nullptr;
  std::vector<std::string> script_errors{};
  // What follows the frames (screenshot, report, closing the front); its result is the exit code.
  std::function<int()> finish{};
};

// One engine frame with the script and the autopilot before it; false when the run should end
// (the script quit, or --seconds ran out).
bool step_game(GameRun& run);

// The window when a display is there and it opens; otherwise nullptr, said plainly on stderr.
std::unique_ptr<window::WindowClient> open_window(const AppOptions& o, const std::string& content_root);

// The report's "render" section: start-up time, frame times, draw calls, peak memory.
struct RenderReport {
  std::chrono::steady_clock::time_point startup_started;
  double startup_ms = 0;  // from the start of the run to the first frame on screen
  std::vector<double> work_ms, interval_ms;
  std::vector<int> draw_calls, quads;
  int steps = 0;

  void record(double work, double interval, const window::GlStats& stats);
  void add_to(nlohmann::json& report, window::WindowClient& client) const;
};

// Frames at the display's rate until the window closes, Escape, `stop` or the run ends.
void run_window_loop(GameRun& run, window::WindowClient& client, RenderReport& render, volatile std::sig_atomic_t& stop);

// Peak resident memory of this process, KiB.
long peak_rss_kib();

}  // namespace rf::app
