#pragma once
// Cameras. CameraBase is what every camera shares, orthographic or perspective: where it draws
// (the screen, or a render texture) and at what pixel size. Camera is the 2D orthographic camera
// looking down the z axis; `size` is half the view height in world units.
//
// The main camera, which draws on the screen, is the first active object tagged "MainCamera"
// whose camera has no target texture (Engine::main_camera). Every other active camera with a
// target texture draws into it (Engine::texture_cameras); a camera with neither draws nothing.
#include <optional>

#include "behaviour.h"
#include "geometry.h"
#include "render_texture.h"
#include "sprite.h"

namespace rf {

class CameraBase : public PassiveComponent {
 public:
  float screen_width = 1280, screen_height = 720;  // pixels; the window back end keeps these current
  RenderTexturePtr target_texture;                 // null: draws on the screen
  std::optional<Color> background;                 // what a texture is cleared to; none: the renderer's

  bool draws_on_screen() const { return target_texture == nullptr; }
  // The size of the picture it draws, in pixels: its texture's, else the screen's.
  float viewport_width() const { return target_texture ? static_cast<float>(target_texture->width()) : screen_width; }
  float viewport_height() const {
    return target_texture ? static_cast<float>(target_texture->height()) : screen_height;
  }
};

class Camera : public CameraBase {
 public:
  float size = 30;

  // The origin of the ray through a viewport point (pixels, origin bottom-left): the world point under it.
  Vec3 screen_to_world(Vec2 pixel) const;
  Vec2 world_to_screen(Vec3 world) const;
};

}  // namespace rf
