#include "view.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/camera.h"

namespace rf::render {
namespace {

// A usable side length: the camera's when it is sane, capped at the limit; else the default.
int side(float wanted, int fallback, int max_side) {
  // NaN would pass both comparisons and reach the rounding, so it is caught here.
  if (!std::isfinite(wanted) || wanted < 1) return fallback;
  if (wanted > static_cast<float>(max_side)) return max_side;
  return static_cast<int>(std::lround(wanted));
}

}  // namespace

View View::of(const Camera* camera, const RenderSettings& s) {
  View v;
  const int fallback_w = side(static_cast<float>(s.default_width), 1280, s.max_side);
  const int fallback_h = side(static_cast<float>(s.default_height), 720, s.max_side);
  if (!camera) {
    v.width_ = fallback_w;
    v.height_ = fallback_h;
    return v;
  }
  v.width_ = side(camera->viewport_width(), fallback_w, s.max_side);
  v.height_ = side(camera->viewport_height(), fallback_h, s.max_side);
  const Vec3 c = camera->transform().position();
  if (std::isfinite(camera->size) && camera->size > 0 && std::isfinite(c.x) && std::isfinite(c.y)) {
    v.centre_x_ = c.x;
    v.centre_y_ = c.y;
    // A camera size of 5 on a picture 720 pixels high gives 720 / 10 = 72 pixels per unit.
    v.pixels_per_unit_ = static_cast<float>(v.height_) / (2 * camera->size);
  }
  return v;
}

View View::scaled(float factor, int width, int height) const {
  View v = *this;
  v.width_ = std::max(width, 1);
  v.height_ = std::max(height, 1);
  v.pixels_per_unit_ = std::isfinite(factor) && factor > 0 ? pixels_per_unit_ * factor : 0;
  return v;
}

Point View::to_raster(Vec3 world) const {
  return {(world.x - centre_x_) * pixels_per_unit_ + static_cast<float>(width_) / 2,
          static_cast<float>(height_) / 2 - (world.y - centre_y_) * pixels_per_unit_};
}

}  // namespace rf::render
