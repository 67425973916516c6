#pragma once
// The browser's back end, put together as the desktop's WindowClient is: the canvas's window, the
// same GL renderer of the scene's draw list (on WebGL 2) and the same UI scale. The web front's
// frame loop calls it; the game never sees it. Input is not its part: it reaches the game through
// the front's before_step.
//   begin_frame()  the canvas follows the page's size; every layer's begin_frame
//   before_step()  before each engine step: the main camera's screen size
//   present()      draws the scene and the layers (the browser shows it when the frame returns)
//   capture()      draws the scene now and writes it as PNG (read back before the browser shows it)
#include <memory>
#include <string>

#include "platform/render/render_settings.h"
#include "platform/web/web_window.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/touch_sticks.h"
#include "platform/window/ui_scale.h"

namespace rf {
class Engine;
}

namespace rf::web {

struct WebClientSettings {
  WebWindowSettings window;
  render::RenderSettings render;
};

class WebClient {
 public:
  WebClient();
  ~WebClient();

  // Opens the canvas's context and readies the renderer (pictures from `content_root`/sprites
  // unless the settings name a folder); false with `error`.
  [[nodiscard]] bool open(const std::string& content_root, const WebClientSettings& settings, std::string& error);
  WebWindow& window() { return window_; }
  const window::UiScale& scale() const { return scale_; }
  const render::RenderSettings& render_settings() const { return settings_.render; }
  // The on-screen sticks drawn over the scene (the front's input owns them).
  void draw_sticks(window::TouchSticks* sticks) { sticks_ = sticks; }

  // `seconds` is the wall time since the previous frame.
  void begin_frame(double seconds);
  void before_step(Engine& engine);
  void present(Engine& engine);
  [[nodiscard]] bool capture(Engine& engine, const std::string& file, std::string& error);
  const window::GlStats& last_frame() const { return renderer_->last_frame(); }

 private:
  void draw_scene(Engine& engine);
  void follow_size();

  WebClientSettings settings_;
  WebWindow window_;
  std::unique_ptr<window::GlRenderer> renderer_;
  window::UiScale scale_;
  window::WindowFrame frame_;
  window::TouchSticks* sticks_ = nullptr;
};

}  // namespace rf::web
