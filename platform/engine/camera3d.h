#pragma once
// A perspective camera for 3D scenes (the dice board): it looks along its own +forward with +up
// at the top of the picture. Viewport points run from (0, 0) at the bottom-left to (1, 1) at the
// top-right. It draws on the screen when tagged "MainCamera" and without a target texture, or
// into its target texture (camera.h). Matrices are column-major (Mat4, GL's layout) and clip
// space is OpenGL's (depth -1 near to 1 far), so a window back end takes them as they are.
#include <array>
#include <optional>

#include "camera.h"
#include "geometry3d.h"

namespace rf {

class Engine;

Mat4 mat4_multiply(const Mat4& a, const Mat4& b);

struct Ray3D {
  Vec3 origin{};
  Vec3 direction{0, 0, 1};  // unit
};

class Camera3D : public CameraBase {
 public:
  static constexpr Color kDefaultBackground{0.11f, 0.13f, 0.17f, 1};

  float field_of_view = 60;  // vertical, degrees
  float near_clip = 0.1f, far_clip = 500;
  // Set in content ("look_at"): the point the camera turns to when it is created.
  std::optional<Vec3> look_at_on_create;

  void on_create() override {
    if (look_at_on_create) look_at(*look_at_on_create);
  }

  float aspect() const {
    const float h = viewport_height();
    return h > 0 ? viewport_width() / h : 1;
  }
  // The ray from the camera through a viewport point.
  Ray3D viewport_ray(float vx, float vy) const;
  // A world point as a viewport point; z is the distance along the camera's forward axis
  // (negative behind the camera).
  Vec3 world_to_viewport(Vec3 world) const;
  // Turns the camera to face `target` with +up as near `up` as it can.
  void look_at(Vec3 target, Vec3 up = kWorldUp);

  Mat4 view_matrix() const;
  Mat4 projection_matrix() const;
  Mat4 view_projection() const { return mat4_multiply(projection_matrix(), view_matrix()); }
  std::array<float, 16> view_projection_array() const;

  // The 3D camera that draws on the screen: the first active object tagged "MainCamera" with an
  // enabled Camera3D that has no target texture; null when none.
  static Camera3D* main(const Engine& engine);
};

}  // namespace rf
