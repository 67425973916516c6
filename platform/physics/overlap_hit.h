#pragma once
// One collider found by an area query.
#include <cstdint>

#include "body_id.h"

namespace rf::phys {

struct OverlapHit {
  BodyId body;  // generation-checked: safe to keep after the body is destroyed
  uint64_t user_data = 0;
  float distance = 0;  // from the query's centre to the body's position, in units
};

}  // namespace rf::phys
