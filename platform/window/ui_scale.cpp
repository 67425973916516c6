/*
 * Converts between window pixels, the y-down raster and the y-up game screen, all through one
 * scale().
 */
#include "ui_scale.h"

#include <algorithm>
#include <cmath>

namespace rf::window {

float UiScale::scale() const {
  // Unusable sizes give 1, so the divisions elsewhere stay defined.
  if (!(reference_w > 0 && reference_h > 0) || window_w <= 0 || window_h <= 0) return 1;
  // A 2560×1080 window gives min(2, 1.5) = 1.5, hence a screen of about 1707×720.
  return std::min(static_cast<float>(window_w) / reference_w, static_cast<float>(window_h) / reference_h);
}

Vec2 UiScale::screen_size() const {
  const float s = scale();
  return {static_cast<float>(std::max(window_w, 1)) / s, static_cast<float>(std::max(window_h, 1)) / s};
}

render::Point UiScale::to_window(render::Point raster) const {
  const float s = scale();
  return {raster.x * s, raster.y * s};
}

render::Point UiScale::to_raster(render::Point window) const {
  const float s = scale();
  return {window.x / s, window.y / s};
}

Vec2 UiScale::window_to_screen(render::Point window) const {
  const render::Point r = to_raster(window);
  return {r.x, screen_size().y - r.y};
}

}  // namespace rf::window
