#pragma once
// Small value types for positions and rotations. The arena is 2D (x, y); z is carried for layering.
// Rotations are unit quaternions; the game only turns about the z axis.
#include <cmath>

namespace rf {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

struct Vec2 {
  float x = 0, y = 0;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
inline float planar_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Moves `from` toward `to` by at most `max_step`, never past it.
inline Vec3 move_towards(Vec3 from, Vec3 to, float max_step) {
  const Vec3 d = to - from;
  const float len = d.length();
  if (len <= max_step || len == 0.0f) return to;
  return from + d * (max_step / len);
}

inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a + (b - a) * t;
}

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  static Quat identity() { return {}; }
  static Quat from_z_degrees(float deg) {
    const float half = deg * kDegToRad * 0.5f;
    return {0, 0, std::sin(half), std::cos(half)};
  }
  // The rotation's angle about z in degrees, in (-180, 180].
  float z_degrees() const { return 2.0f * std::atan2(z, w) * kRadToDeg; }

  friend Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  friend bool operator==(Quat a, Quat b) = default;
  Quat conjugate() const { return {-x, -y, -z, w}; }
  Vec3 rotate(Vec3 v) const {
    const Quat p{v.x, v.y, v.z, 0};
    const Quat r = (*this) * p * conjugate();
    return {r.x, r.y, r.z};
  }
  Quat normalized() const {
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n == 0) return identity();
    return {x / n, y / n, z / n, w / n};
  }
};

// Normalised linear blend between two rotations, along the shorter arc; t is clamped to [0, 1].
inline Quat nlerp(Quat a, Quat b, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float s = dot < 0 ? -1.0f : 1.0f;
  const float u = 1 - t;
  return Quat{u * a.x + s * t * b.x, u * a.y + s * t * b.y, u * a.z + s * t * b.z, u * a.w + s * t * b.w}
      .normalized();
}

// The object's local +x axis in world space ("right"), for a rotation.
inline Vec3 right_axis(Quat q) { return q.rotate({1, 0, 0}); }

}  // namespace rf
