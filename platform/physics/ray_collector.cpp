/*
 * Sorts each hit into the caller's fixed buffer as it is found. Once the buffer is full, test()
 * passes the farthest kept fraction to the ray cast as its limit.
 */
#include "ray_collector.h"

namespace rf::phys {
namespace {

bool nearer(float fraction, uint32_t slot, const RayHit& than) {
  return fraction < than.fraction || (fraction == than.fraction && slot < than.body.index);
}

}  // namespace

void RayCollector::test(uint32_t slot, const PlacedShape& shape) {
  // Must come before the ray cast, which reports no hit for a start inside the shape.
  if (shape.contains(origin_)) {
    insert(slot, origin_, -direction_, 0.0f);
    return;
  }
  if (length_ <= 0) return;
  b2RayCastOutput out;
  if (shape.ray_cast(origin_, origin_ + length_ * direction_, reach(), out))
    insert(slot, origin_ + (out.fraction * length_) * direction_, out.normal, out.fraction);
}

void RayCollector::insert(uint32_t slot, b2Vec2 point, b2Vec2 normal, float fraction) {
  int at = count_;
  while (at > 0 && nearer(fraction, slot, buffer_[at - 1])) --at;
  if (at >= capacity_) return;
  // In a full buffer the copying starts at the last entry, which drops the farthest hit.
  for (int i = count_ < capacity_ ? count_ : capacity_ - 1; i > at; --i) buffer_[i] = buffer_[i - 1];
  RayHit& hit = buffer_[at];
  hit = RayHit{};
  hit.body.index = slot;
  hit.x = point.x;
  hit.y = point.y;
  hit.normal_x = normal.x;
  hit.normal_y = normal.y;
  hit.fraction = fraction;
  hit.distance = fraction * length_;
  if (count_ < capacity_) ++count_;
}

}  // namespace rf::phys
