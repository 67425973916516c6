#pragma once
// Generation-checked handle of a scene object: reads as absent once the object is destroyed,
// even if its slot is reused.
#include <cstdint>
#include <functional>

namespace rf {

struct ObjectId {
  uint32_t index = UINT32_MAX;
  uint32_t generation = 0;

  bool is_null() const { return index == UINT32_MAX; }
  friend bool operator==(ObjectId a, ObjectId b) = default;
};

}  // namespace rf

template <>
struct std::hash<rf::ObjectId> {
  size_t operator()(rf::ObjectId id) const noexcept {
    return std::hash<uint64_t>{}((uint64_t(id.generation) << 32) | id.index);
  }
};
