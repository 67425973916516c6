#pragma once
// An orthographic camera looking down the z axis. `size` is half the view height in world units.
#include "behaviour.h"
#include "geometry.h"

namespace rf {

class Camera : public PassiveComponent {
 public:
  float size = 30;
  float screen_width = 1280, screen_height = 720;  // pixels; the window back end keeps these current

  // The origin of the ray through a screen point (pixels, origin bottom-left): the world point under it.
  Vec3 screen_to_world(Vec2 pixel) const;
  Vec2 world_to_screen(Vec3 world) const;
};

}  // namespace rf
