#pragma once
// What a 3D object needs beyond the 2D value types: dot and cross products, the object's own
// axes, turns about any axis and look-at rotations. The 3D convention: +x is right, +y is up,
// +z is forward, so a camera with no rotation looks along +z with +y up on the screen, like the
// 2D camera.
#include <cmath>

#include "geometry.h"

namespace rf {

inline constexpr Vec3 kWorldUp{0, 1, 0};
inline constexpr Vec3 kWorldRight{1, 0, 0};
inline constexpr Vec3 kWorldForward{0, 0, 1};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec3 normalized(Vec3 v) {
  const float n = v.length();
  return n > 0 ? v * (1 / n) : Vec3{};
}

inline Vec3 up_axis(Quat q) { return q.rotate(kWorldUp); }
inline Vec3 forward_axis(Quat q) { return q.rotate(kWorldForward); }

// A turn of `degrees` about the unit `axis`.
inline Quat axis_angle(Vec3 axis, float degrees) {
  const float half = degrees * kDegToRad * 0.5f;
  const Vec3 a = normalized(axis);
  const float s = std::sin(half);
  return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

// The rotation whose three axes are the given orthonormal right, up and forward.
inline Quat rotation_from_axes(Vec3 r, Vec3 u, Vec3 f) {
  // Columns r, u, f of the rotation matrix; Shepperd's method keeps precision.
  const float trace = r.x + u.y + f.z;
  Quat q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, s / 4};
  } else if (r.x > u.y && r.x > f.z) {
    const float s = std::sqrt(1 + r.x - u.y - f.z) * 2;
    q = {s / 4, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
  } else if (u.y > f.z) {
    const float s = std::sqrt(1 + u.y - r.x - f.z) * 2;
    q = {(u.x + r.y) / s, s / 4, (f.y + u.z) / s, (f.x - r.z) / s};
  } else {
    const float s = std::sqrt(1 + f.z - r.x - u.y) * 2;
    q = {(f.x + r.z) / s, (f.y + u.z) / s, s / 4, (r.y - u.x) / s};
  }
  return q.normalized();
}

// The rotation that turns +forward toward `direction`, keeping +up as near `up` as it can.
inline Quat look_rotation(Vec3 direction, Vec3 up = kWorldUp) {
  const Vec3 f = normalized(direction);
  if (f.length() == 0) return Quat::identity();
  Vec3 r = cross(up, f);
  if (r.length() < 1e-6f) r = cross(std::abs(f.x) < 0.9f ? kWorldRight : kWorldForward, f) * -1.0f;
  r = normalized(r);
  const Vec3 u = cross(f, r);
  return rotation_from_axes(r, u, f);
}

}  // namespace rf
