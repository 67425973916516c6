#include "camera.h"

namespace rf {

Vec3 Camera::screen_to_world(Vec2 pixel) const {
  const float units_per_pixel = screen_height > 0 ? 2 * size / screen_height : 0;
  const Vec3 c = transform().position();
  return {c.x + (pixel.x - screen_width / 2) * units_per_pixel, c.y + (pixel.y - screen_height / 2) * units_per_pixel,
          c.z};
}

Vec2 Camera::world_to_screen(Vec3 world) const {
  const float pixels_per_unit = size > 0 ? screen_height / (2 * size) : 0;
  const Vec3 c = transform().position();
  return {(world.x - c.x) * pixels_per_unit + screen_width / 2, (world.y - c.y) * pixels_per_unit + screen_height / 2};
}

}  // namespace rf
