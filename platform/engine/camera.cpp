/*
 * Converts between viewport pixels and world units, both measured from the view centre.
 */
#include "camera.h"

namespace rf {

Vec3 Camera::screen_to_world(Vec2 pixel) const {
  const float w = viewport_width(), h = viewport_height();
  // With size 30 and height 720, a pixel is 60 / 720 = 0.083 units; height 0 gives 0 instead of
  // dividing.
  const float units_per_pixel = h > 0 ? 2 * size / h : 0;
  const Vec3 c = transform().position();
  return {c.x + (pixel.x - w / 2) * units_per_pixel, c.y + (pixel.y - h / 2) * units_per_pixel, c.z};
}

Vec2 Camera::world_to_screen(Vec3 world) const {
  const float w = viewport_width(), h = viewport_height();
  const float pixels_per_unit = size > 0 ? h / (2 * size) : 0;
  const Vec3 c = transform().position();
  return {(world.x - c.x) * pixels_per_unit + w / 2, (world.y - c.y) * pixels_per_unit + h / 2};
}

}  // namespace rf
