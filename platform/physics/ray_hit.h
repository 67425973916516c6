#pragma once
// One collider met by a ray cast.
#include <cstdint>

#include "body_id.h"

namespace rf::phys {

struct RayHit {
  BodyId body;  // generation-checked: safe to keep after the body is destroyed
  uint64_t user_data = 0;
  float x = 0, y = 0;                // where the ray meets the collider (the start, if inside it)
  float normal_x = 0, normal_y = 0;  // the surface normal there; against the ray for a start inside
  float fraction = 0;                // of the ray's length
  float distance = 0;                // from the ray's start, in units
};

}  // namespace rf::phys
