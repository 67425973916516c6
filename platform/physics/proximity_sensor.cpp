/*
 * Asks the physics module for the colliders in a circle round the object and packs the answer in
 * place. The nearest lookups scan that stored list in order, so they rank by the positions at the
 * last refresh.
 */
#include "platform/physics/proximity_sensor.h"

#include <algorithm>

namespace rf::phys {

void ProximitySensor::on_create() {
  max_detections = std::clamp(max_detections, 1, kMaxDetectionsLimit);
  hits_.resize(static_cast<size_t>(max_detections) + 1);
}

void ProximitySensor::refresh() {
  count_ = 0;
  Physics2D* physics = engine().module<Physics2D>();
  if (!physics || hits_.empty()) return;
  const Vec3 at = transform().position();
  const int n = physics->overlap_circle({at.x, at.y}, range, layers, hits_);
  const ObjectRef self = object().ref();
  for (int i = 0; i < n; ++i) {
    const Overlap2D& h = hits_[static_cast<size_t>(i)];
    // count_ never passes i, so packing overwrites no unread entry. If the object's own collider
    // is not found, the spare last result is dropped here.
    if (h.object == self || count_ >= static_cast<size_t>(max_detections)) continue;
    hits_[count_++] = h;
  }
}

SceneObject* ProximitySensor::nearest() const {
  for (size_t i = 0; i < count_; ++i)
    if (SceneObject* o = hits_[i].object.get(); o && !o->marked_for_destroy()) return o;
  return nullptr;
}

SceneObject* ProximitySensor::nearest_with_tag(std::string_view tag) const {
  for (size_t i = 0; i < count_; ++i)
    if (SceneObject* o = hits_[i].object.get(); o && !o->marked_for_destroy() && o->tag() == tag) return o;
  return nullptr;
}

}  // namespace rf::phys
