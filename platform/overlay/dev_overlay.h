#pragma once
// The developer overlay: a small Dear ImGui window over the game, shown and hidden with F3. It is a
// layer of the window loop (platform/window/window_layer.h): it times every window frame, and while
// shown draws what OverlayStats gathers (frame times, objects, room and connection, sound). It takes
// no input besides F3, so the game under it plays on; hidden, it draws nothing.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "overlay_data.h"
#include "platform/window/window_layer.h"

struct ImVec2;

namespace rf {
class Engine;
}
namespace rf::window {
class Window;
}

namespace rf::overlay {

class DevOverlay final : public window::WindowLayer {
 public:
  // Call with the window open and its GL context current; the font texture is made here, so the
  // first F3 costs no more than any other frame. One overlay per process (Dear ImGui's context).
  DevOverlay(Engine& engine, window::Window& window);
  ~DevOverlay() override;
  DevOverlay(const DevOverlay&) = delete;
  DevOverlay& operator=(const DevOverlay&) = delete;

  bool on_event(const SDL_Event& event) override;  // F3 toggles; nothing is taken from the game
  void begin_frame(const window::WindowFrame& frame) override;
  void draw(const window::WindowFrame& frame) override;

  // Where the overlay stands: `pivot` is the point of the window (fractions, (0, 0) top-left) and
  // of the overlay that meet, moved by `offset` pixels of the 1280×720 reference (scaled with the
  // window like the game's UI), so the app can keep it clear of the HUD it covers.
  struct Placement {
    float pivot_x = 0, pivot_y = 0;
    float offset_x = 8, offset_y = 8;
  };
  void set_placement(Placement p) { placement_ = p; }
  // The window pixels (y down) the overlay covered when last drawn; empty until then.
  struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  const Rect& last_rect() const { return last_rect_; }
  // What the overlay must never cover, asked every shown frame (window pixels, y down; nothing when
  // there is nothing to keep clear). When its placement would cover it, the overlay moves beside it,
  // or below it where the window is too narrow.
  using KeepClear = std::function<std::optional<Rect>(const window::WindowFrame&)>;
  void set_keep_clear(KeepClear keep_clear) { keep_clear_ = std::move(keep_clear); }

  bool visible() const { return visible_; }
  void set_visible(bool on) { visible_ = on; }
  // After the next draw, writes the back buffer (game and overlay) to `png_file`; `done` is set
  // then, with `error` empty on success. For checks that the overlay shows.
  void capture_after_next_draw(std::string png_file);
  bool capture_done() const { return capture_done_; }
  const std::string& capture_error() const { return capture_error_; }
  // Milliseconds the last shown frame spent gathering and drawing the overlay.
  double last_draw_ms() const { return last_draw_ms_; }

 private:
  void capture(const window::WindowFrame& frame);
  ImVec2 place(const window::WindowFrame& frame) const;

  Engine& engine_;
  OverlayStats stats_;
  bool visible_ = false;
  Placement placement_;
  Rect last_rect_;
  KeepClear keep_clear_;
  double last_draw_ms_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> frame_began_;
  std::string capture_file_;
  bool capture_done_ = false;
  std::string capture_error_;
};

}  // namespace rf::overlay
