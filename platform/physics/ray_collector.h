#pragma once
// Keeps the nearest hits of one ray in a caller's buffer, nearest first (ties by slot), and says
// how far the ray still needs to look once the buffer is full. A collider holding the ray's start
// is hit at distance 0, so a bullet's own collider can be its nearest hit.
#include <box2d/b2_math.h>

#include <cstdint>

#include "placed_shape.h"
#include "ray_hit.h"

namespace rf::phys {

class RayCollector {
 public:
  // direction: unit length; the ray ends at origin + length * direction.
  RayCollector(b2Vec2 origin, b2Vec2 direction, float length, RayHit* buffer, int capacity)
      : origin_(origin), direction_(direction), length_(length), buffer_(buffer), capacity_(capacity) {}

  // Tests one candidate; hits carry the slot only (the world completes them).
  void test(uint32_t slot, const PlacedShape& shape);
  // The fraction beyond which no hit can enter the buffer any more.
  float reach() const { return count_ == capacity_ ? buffer_[capacity_ - 1].fraction : 1.0f; }
  int count() const { return count_; }

 private:
  void insert(uint32_t slot, b2Vec2 point, b2Vec2 normal, float fraction);

  b2Vec2 origin_;
  b2Vec2 direction_;
  float length_;
  RayHit* buffer_;
  int capacity_;
  int count_ = 0;
};

}  // namespace rf::phys
