#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, vsync on, and the layers
// that extend its loop. Only the window back end and the app include this; game code never does.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/picture.h"
#include "window_layer.h"

struct SDL_Window;

namespace rf::window {

struct WindowSettings {
  std::string title = "Ringfire";
  int width = 1280, height = 720;  // initial size; the window is resizable
  bool vsync = true;
  bool hidden = false;  // tests that need no window on screen
};

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window and its context; false with `error` (no display, no GL 3.3).
  [[nodiscard]] bool open(const WindowSettings& settings, std::string& error);
  bool is_open() const { return window_ != nullptr; }

  // Layers are borrowed and must outlive the window (or be removed first).
  void add_layer(WindowLayer* layer);
  void remove_layer(WindowLayer* layer);
  const std::vector<WindowLayer*>& layers() const { return layers_; }

  // Drawable size in pixels (differs from the window size on high-density screens).
  int drawable_width() const { return drawable_w_; }
  int drawable_height() const { return drawable_h_; }
  void refresh_size();
  // The display's refresh rate (60 when it does not say).
  int refresh_hz() const { return refresh_hz_; }
  // Whether the swap waits for the display (the driver granted a swap interval).
  bool vsync() const { return vsync_; }
  // Waits `count` vertical blanks per swap (0: none); false when the driver refuses.
  bool set_swap_interval(int count);

  // The icon the window system shows for the window (title bar, task switcher); false when the
  // window is not open or SDL refuses the picture.
  bool set_icon(const render::Picture& picture);

  void swap();
  SDL_Window* sdl() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::vector<WindowLayer*> layers_;
  int drawable_w_ = 0, drawable_h_ = 0;
  int refresh_hz_ = 60;
  bool vsync_ = false;
  bool sdl_started_ = false;
};

// Whether a window can be opened at all: a display (DISPLAY or WAYLAND_DISPLAY) or an explicit
// SDL_VIDEODRIVER.
bool display_available();
// Whether the window system reports a touch screen (call with the window open).
bool has_touch_device();

}  // namespace rf::window
