#pragma once
// The desktop client's back end, put together: the window, the GL renderer of the scene's draw
// list, input and the on-screen sticks. The app's loop calls it; the game never sees it.
//   poll()         events to the layers, then to the game's input (false: the window wants to close)
//   before_step()  before each engine step: the main camera's screen size, held keys, sticks
//   present()      draws the scene, the sticks and the layers, then swaps
//   capture()      draws the scene now and writes it as PNG (the back buffer, before any swap)
#include <memory>
#include <string>

#include "gl_renderer.h"
#include "platform/render/render_settings.h"
#include "ui_scale.h"
#include "window.h"
#include "window_input.h"

namespace rf {
class Engine;
}

namespace rf::window {

struct WindowClientSettings {
  WindowSettings window;
  render::RenderSettings render;
  InputNames input;  // the game's names for the axes, the fire button, the sticks and their tag
};

class WindowClient {
 public:
  WindowClient();
  ~WindowClient();

  // Opens the window and readies the renderer (pictures from `content_root`/sprites unless the
  // settings name a folder); false with `error`.
  [[nodiscard]] bool open(const std::string& content_root, const WindowClientSettings& settings, std::string& error);
  Window& window() { return window_; }
  const UiScale& scale() const { return scale_; }
  const render::RenderSettings& render_settings() const { return settings_.render; }

  bool poll(Engine& engine);
  // Calls every layer's begin_frame; `seconds` is the wall time since the previous frame.
  void begin_frame(double seconds);
  void before_step(Engine& engine);
  void present(Engine& engine);
  [[nodiscard]] bool capture(Engine& engine, const std::string& file, std::string& error);

  const GlStats& last_frame() const { return renderer_->last_frame(); }
  WindowInput& input() { return *input_; }

 private:
  void draw_scene(Engine& engine);
  void log_problems(Engine& engine);
  void set_window_icon(const std::string& sprite_folder);

  WindowClientSettings settings_;
  Window window_;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<WindowInput> input_;
  UiScale scale_;
  WindowFrame frame_;
};

}  // namespace rf::window
