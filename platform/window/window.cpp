#include "window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>

namespace rf::window {

bool display_available() {
  // A variable that is set but empty does not count.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

bool has_touch_device() { return SDL_GetNumTouchDevices() > 0; }

Window::Window() = default;

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::open(const WindowSettings& s, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return false;
  }
  // Recorded at once so the destructor stops SDL video even if a later step fails.
  sdl_started_ = true;
  // SDL uses these attributes when it creates the window and context, so they are set first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (s.hidden) flags |= SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(s.width, 1),
                             std::max(s.height, 1), flags);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    error = std::string("cannot get an OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(window_);
    // Cleared so that is_open() reports false and the destructor does not destroy the window
    // twice.
    window_ = nullptr;
    return false;
  }
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
  // The swap interval applies to the current context, so this follows SDL_GL_MakeCurrent.
  vsync_ = s.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!s.vsync) SDL_GL_SetSwapInterval(0);
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    refresh_hz_ = mode.refresh_rate;
  refresh_size();
  return true;
}

bool Window::set_swap_interval(int count) {
  if (!window_) return false;
  const bool granted = SDL_GL_SetSwapInterval(count) == 0;
  vsync_ = granted && count > 0;
  return granted;
}

bool Window::set_icon(const render::Picture& p) {
  if (!window_ || p.width <= 0 || p.height <= 0 || p.pixels.size() != size_t(p.width) * p.height) return false;
  // SDL copies the pixels, so the surface only borrows them.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<render::Rgba8*>(p.pixels.data()), p.width,
                                                            p.height, 32, p.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
  return true;
}

void Window::add_layer(WindowLayer* layer) {
  // Null and repeated layers are ignored, so one layer is not called twice for the same event or
  // frame.
  if (layer && std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) layers_.push_back(layer);
}

void Window::remove_layer(WindowLayer* layer) { std::erase(layers_, layer); }

void Window::refresh_size() {
  if (!window_) return;
  SDL_GL_GetDrawableSize(window_, &drawable_w_, &drawable_h_);
}

void Window::swap() {
  if (window_) SDL_GL_SwapWindow(window_);
}

}  // namespace rf::window
