#include "platform/web/web_window.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace rf::web {
namespace {

EM_BOOL on_resize(int, const EmscriptenUiEvent*, void* user) {
  *static_cast<bool*>(user) = true;
  return EM_FALSE;  // the page may see it too
}

}  // namespace

WebWindow::~WebWindow() {
  if (!context_) return;
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

bool WebWindow::open(const WebWindowSettings& s, std::string& error) {
  canvas_ = s.canvas;
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  // As the desktop's back buffer: opaque, single-sampled (the renderer smooths its own edges and
  // blits the 3D board into it), no depth (3D draws into targets of its own).
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_FALSE;
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.premultipliedAlpha = EM_TRUE;
  attrs.preserveDrawingBuffer = EM_FALSE;  // screenshots read the frame before it is shown
  attrs.failIfMajorPerformanceCaveat = EM_FALSE;  // software GL is still a picture
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvas_.c_str(), &attrs);
  if (context <= 0) {
    error = "cannot get a WebGL 2 context on " + canvas_;
    if (context < 0) error += " (result " + std::to_string(context) + ")";
    return false;
  }
  if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(context);
    error = "cannot make the WebGL 2 context of " + canvas_ + " current";
    return false;
  }
  context_ = context;
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &resized_, EM_FALSE, on_resize);
  resized_ = true;
  refresh_size();
  return true;
}

bool WebWindow::refresh_size() {
  if (!context_) return false;
  const double ratio = std::max(emscripten_get_device_pixel_ratio(), 0.25);
  if (!resized_ && ratio == pixel_ratio_) return false;
  resized_ = false;
  pixel_ratio_ = ratio;
  double css_w = 0, css_h = 0;
  if (emscripten_get_element_css_size(canvas_.c_str(), &css_w, &css_h) != EMSCRIPTEN_RESULT_SUCCESS) return false;
  const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
  if (w == drawable_w_ && h == drawable_h_) return false;
  emscripten_set_canvas_element_size(canvas_.c_str(), w, h);
  drawable_w_ = w;
  drawable_h_ = h;
  return true;
}

void WebWindow::add_layer(window::WindowLayer* layer) {
  if (layer && std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) layers_.push_back(layer);
}

void WebWindow::remove_layer(window::WindowLayer* layer) { std::erase(layers_, layer); }

}  // namespace rf::web
