#include <utility>

#include "app/app_overlay.h"
#include "app/game_front.h"
#include "app/window_run.h"

namespace rf::app {
namespace {

class WindowFront final : public GameFront {
 public:
  WindowFront(std::unique_ptr<window::WindowClient> client, bool overlay_shown,
              std::chrono::steady_clock::time_point started)
      : client_(std::move(client)), overlay_shown_(overlay_shown) {
    render_.startup_started = started;
  }
  bool has_touch() const override { return window::has_touch_device(); }
  void attach(Engine& engine) override {
    overlay_ = std::make_unique<WindowOverlay>(engine, *client_);
    overlay_->overlay().set_visible(overlay_shown_);
  }
  void add_report(FrameReport& report) override {
    report.add_contributor([this](nlohmann::json& r) { render_.add_to(r, *client_); });
  }
  void before_step(Engine& engine) override { client_->before_step(engine); }
  bool capture(Engine& engine, const std::string& file, std::string& error) override {
    return client_->capture(engine, file, error);
  }
  void run(GameRun& run, volatile std::sig_atomic_t& stop) override { run_window_loop(run, *client_, render_, stop); }

 private:
  // Declared in this order so the overlay leaves the window (and its GL context) first.
  std::unique_ptr<window::WindowClient> client_;
  std::unique_ptr<WindowOverlay> overlay_;
  RenderReport render_;
  bool overlay_shown_;
};

}  // namespace

std::unique_ptr<GameFront> open_front(const AppOptions& o, const std::string& content_root,
                                      std::chrono::steady_clock::time_point started) {
  if (o.headless) return nullptr;
  std::unique_ptr<window::WindowClient> client = open_window(o, content_root);
  if (!client) return nullptr;
  return std::make_unique<WindowFront>(std::move(client), o.overlay, started);
}

}  // namespace rf::app
