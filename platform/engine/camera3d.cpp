/*
 * Turns the camera's pose, field of view and clip planes into rays, viewport points and OpenGL
 * matrices. viewport_ray and world_to_viewport use the same half-angle tangent in opposite
 * directions, and the view and projection matrices are multiplied into the combined one.
 */
#include "camera3d.h"

#include <algorithm>

#include "engine.h"

namespace rf {

// Element (row, c) sits at c * 4 + row. The product applies b first, so the projection goes in as
// a and the view as b.
Mat4 mat4_multiply(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

Ray3D Camera3D::viewport_ray(float vx, float vy) const {
  const float t = std::tan(field_of_view * kDegToRad * 0.5f);
  // At 60 degrees t is 0.577, so with aspect 16:9 the point (1, 0.5) gives (1.026, 0, 1) before
  // normalizing.
  const Vec3 local{(2 * vx - 1) * t * aspect(), (2 * vy - 1) * t, 1};
  return {transform().position(), normalized(transform().rotation().rotate(local))};
}

Vec3 Camera3D::world_to_viewport(Vec3 world) const {
  const Vec3 local = transform().rotation().conjugate().rotate(world - transform().position());
  const float t = std::tan(field_of_view * kDegToRad * 0.5f);
  // A point in the camera's own plane has no projection; it gets the picture's centre with z 0.
  if (local.z == 0 || t == 0) return {0.5f, 0.5f, 0};
  return {0.5f + local.x / (local.z * t * aspect()) * 0.5f, 0.5f + local.y / (local.z * t) * 0.5f, local.z};
}

void Camera3D::look_at(Vec3 target, Vec3 up) {
  const Vec3 d = target - transform().position();
  // A target at the camera's position gives no direction, so the rotation stays.
  if (d.length() > 0) transform().set_rotation(look_rotation(d, up));
}

Mat4 Camera3D::view_matrix() const {
  // The inverse of the camera's pose. The camera looks along +z; OpenGL's eye space looks along
  // -z, so z is flipped (which also turns this left-handed frame into OpenGL's right-handed one).
  const Quat inv = transform().rotation().conjugate();
  const Vec3 x = inv.rotate({1, 0, 0}), y = inv.rotate({0, 1, 0}), z = inv.rotate({0, 0, 1});
  const Vec3 t = inv.rotate(transform().position()) * -1.0f;
  Mat4 v;
  const float cols[16] = {x.x, x.y, -x.z, 0, y.x, y.y, -y.z, 0, z.x, z.y, -z.z, 0, t.x, t.y, -t.z, 1};
  std::copy(std::begin(cols), std::end(cols), v.m);
  return v;
}

Mat4 Camera3D::projection_matrix() const {
  const float f = 1 / std::tan(field_of_view * kDegToRad * 0.5f);
  const float n = near_clip, fa = far_clip;
  Mat4 m;
  std::fill(std::begin(m.m), std::end(m.m), 0.0f);
  m.m[0] = f / aspect();
  m.m[5] = f;
  // With w = -z from the -1 below, eye z = -n maps to depth -1 and z = -fa to 1. The two clip
  // distances must differ.
  m.m[10] = (fa + n) / (n - fa);
  m.m[11] = -1;
  m.m[14] = 2 * fa * n / (n - fa);
  return m;
}

std::array<float, 16> Camera3D::view_projection_array() const {
  const Mat4 vp = view_projection();
  std::array<float, 16> out{};
  std::copy(std::begin(vp.m), std::end(vp.m), out.begin());
  return out;
}

Camera3D* Camera3D::main(const Engine& engine) {
  for (SceneObject* o : engine.find_with_tag("MainCamera"))
    if (auto* c = o->get<Camera3D>(); c && c->enabled() && c->draws_on_screen()) return c;
  return nullptr;
}

}  // namespace rf
