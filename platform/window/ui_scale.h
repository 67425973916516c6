#pragma once
// How the 1280×720 reference screen the UI is laid out in maps onto a window of any size. One
// uniform scale keeps the aspect: the reference fills the window's shorter way, and the window's
// extra width (or height) extends the screen to the right (or top), so the camera sees more world
// there and the UI stays anchored at the bottom-left, where its layout's origin is. The game sees
// the window in reference pixels: the camera's screen size and the mouse are in those units.
#include "platform/engine/geometry.h"
#include "platform/render/draw_list.h"

namespace rf::window {

struct UiScale {
  float reference_w = 1280, reference_h = 720;
  int window_w = 1280, window_h = 720;  // drawable pixels

  // Window pixels per reference pixel.
  float scale() const;
  // The window's size in reference pixels (the camera's screen size).
  Vec2 screen_size() const;
  // A raster point of the draw list (reference pixels, y down) in window pixels (y down), and back.
  render::Point to_window(render::Point raster) const;
  render::Point to_raster(render::Point window) const;
  // A window pixel (y down) as the game's screen point (reference pixels, origin bottom-left).
  Vec2 window_to_screen(render::Point window) const;
};

}  // namespace rf::window
