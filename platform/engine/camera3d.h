#pragma once
// A perspective camera for 3D scenes (the dice board): it looks along its own +forward with +up
// at the top of the picture. Viewport points run from (0, 0) at the bottom-left to (1, 1) at the
// top-right. Matrices are column-major 4x4 (OpenGL's layout) so a window back end takes them as
// they are; clip space is OpenGL's (depth -1 near to 1 far).
#include <array>
#include <optional>
#include <string>

#include "behaviour.h"
#include "geometry3d.h"
#include "sprite.h"

namespace rf {

class Engine;

using Mat4 = std::array<float, 16>;

Mat4 mat4_identity();
Mat4 mat4_multiply(const Mat4& a, const Mat4& b);
// Rotation and translation of a pose, with a scale on each local axis.
Mat4 mat4_pose(Vec3 position, Quat rotation, Vec3 scale = {1, 1, 1});
// (x, y, z, w) of a point through the matrix.
std::array<float, 4> mat4_apply(const Mat4& m, Vec3 p);

struct Ray3D {
  Vec3 origin{};
  Vec3 direction{0, 0, 1};  // unit
};

class Camera3D : public PassiveComponent {
 public:
  float field_of_view = 60;  // vertical, degrees
  float near_clip = 0.1f, far_clip = 500;
  float screen_width = 1280, screen_height = 720;  // pixels of the picture it makes
  Color background{0.11f, 0.13f, 0.17f, 1};
  // The render texture this camera draws into, by name; empty: the screen.
  std::string target;
  // Set in content ("look_at"): the point the camera turns to when it is created.
  std::optional<Vec3> look_at_on_create;

  void on_create() override {
    if (look_at_on_create) look_at(*look_at_on_create);
  }

  float aspect() const { return screen_height > 0 ? screen_width / screen_height : 1; }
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

  // The first active object tagged "MainCamera" with a Camera3D; null when none.
  static Camera3D* main(const Engine& engine);
};

}  // namespace rf
