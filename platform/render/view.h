#pragma once
// How a camera maps the world onto its picture: an orthographic view centred on the camera's
// position, `size` world units from the centre to the top edge, at the camera's viewport size
// (its render texture's, or the screen's). The camera does not turn.
#include "draw_list.h"
#include "platform/engine/geometry.h"
#include "render_settings.h"

namespace rf {
class Camera;
}

namespace rf::render {

class View {
 public:
  // Without a camera (or with a zero, negative or non-finite size) nothing of the world is seen.
  static View of(const Camera* camera, const RenderSettings& settings);

  // The same centre at `factor` times the pixels per unit, in a picture of width × height pixels.
  View scaled(float factor, int width, int height) const;

  int width() const { return width_; }
  int height() const { return height_; }
  bool sees_world() const { return pixels_per_unit_ > 0; }
  float pixels_per_unit() const { return pixels_per_unit_; }
  // A world point in raster pixels (origin top-left, y down).
  Point to_raster(Vec3 world) const;
  WorldToRaster world_to_raster() const {
    return {pixels_per_unit_, static_cast<float>(width_) / 2 - centre_x_ * pixels_per_unit_,
            static_cast<float>(height_) / 2 + centre_y_ * pixels_per_unit_};
  }
  // A screen point in pixels from the bottom-left corner, in raster pixels.
  Point screen_to_raster(Vec2 screen) const { return {screen.x, static_cast<float>(height_) - screen.y}; }

 private:
  int width_ = 0, height_ = 0;
  float centre_x_ = 0, centre_y_ = 0;
  float pixels_per_unit_ = 0;
};

}  // namespace rf::render
