#pragma once
// Generation-checked handle of a body in a World2D: reads as absent once the body is destroyed,
// even after its slot is reused.
#include <cstdint>

namespace rf::phys {

struct BodyId {
  uint32_t index = UINT32_MAX;
  uint32_t generation = 0;

  bool is_null() const { return index == UINT32_MAX; }
  friend bool operator==(BodyId a, BodyId b) = default;
};

}  // namespace rf::phys
