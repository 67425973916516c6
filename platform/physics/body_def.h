#pragma once
// What a new body is: where it stands, its one collider, its layer and the caller's tag.
// Units: game units, radians counter-clockwise.
#include <cstdint>

namespace rf::phys {

// fixed: never moves by velocity (what other engines call static). kinematic and dynamic both
// move by their velocity; this world applies no forces and no collision response, so they
// differ only in name, which keeps the content's meaning should responses ever be added. Every
// kind meets every other kind.
enum class BodyType { fixed, kinematic, dynamic };

enum class ShapeKind { box, circle };

struct BodyDef {
  BodyType type = BodyType::dynamic;
  float x = 0, y = 0;
  float angle = 0;
  ShapeKind shape = ShapeKind::box;
  float half_width = 0.5f, half_height = 0.5f;  // box
  float radius = 0.5f;                          // circle
  float offset_x = 0, offset_y = 0;             // collider centre in the body's own frame
  // A trigger reports contact begins and lets everything through. Two solid colliders never
  // touch here (there is no collision response); solid ones matter to ray casts that skip triggers.
  bool is_trigger = true;
  int layer = 0;  // 0..31
  uint64_t user_data = 0;
  bool enabled = true;
};

}  // namespace rf::phys
