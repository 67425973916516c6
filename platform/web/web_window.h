#pragma once
// The browser's window: a WebGL 2 context on the page's canvas, the canvas's pixels kept at its CSS
// box times the device pixel ratio, and the layers that extend the frame loop (as on the desktop
// Window, platform/window/window.h). Only the browser build compiles it.
#include <string>
#include <vector>

#include "platform/window/window_layer.h"

namespace rf::web {

struct WebWindowSettings {
  std::string canvas = "#canvas";  // CSS selector of the page's canvas
};

class WebWindow {
 public:
  WebWindow() = default;
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Makes the canvas's WebGL 2 context current and sizes the canvas; false with `error` (no
  // canvas, no WebGL 2).
  [[nodiscard]] bool open(const WebWindowSettings& settings, std::string& error);
  bool is_open() const { return context_ > 0; }

  // Layers are borrowed and must outlive the window (or be removed first).
  void add_layer(window::WindowLayer* layer);
  void remove_layer(window::WindowLayer* layer);
  const std::vector<window::WindowLayer*>& layers() const { return layers_; }

  // The canvas's size in pixels (its CSS size times the device pixel ratio).
  int drawable_width() const { return drawable_w_; }
  int drawable_height() const { return drawable_h_; }
  double pixel_ratio() const { return pixel_ratio_; }
  // After the page resized or the ratio changed (a zoom, another screen), the canvas's pixels
  // follow its box; true when its size changed. Cheap when nothing did: call it every frame.
  bool refresh_size();

 private:
  std::string canvas_;
  long context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
  std::vector<window::WindowLayer*> layers_;
  int drawable_w_ = 0, drawable_h_ = 0;
  double pixel_ratio_ = 1;
  bool resized_ = true;  // set by the page's resize event
};

}  // namespace rf::web
