#pragma once
// A proximity sensor on a scene object: on refresh it lists the colliders of chosen layers within
// `range` of its object, nearest first (its own object left out), and answers which detected
// object is nearest, optionally the nearest with a tag. Detections are handles: one destroyed
// since the refresh reads as absent and is skipped. The buffer is made once, at creation, so a
// refresh allocates nothing.
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/layers.h"
#include "platform/physics/physics2d.h"

namespace rf::phys {

class ProximitySensor : public PassiveComponent {
 public:
  static constexpr int kMaxDetectionsLimit = 1024;

  float range = 30;                // units from the object's position
  LayerMask layers = kAllLayers;   // which colliders it sees
  int max_detections = 16;         // the nearest this many are kept; the rest are not seen

  // Looks again now. Outside a physics world it detects nothing.
  void refresh();
  // The nearest detected object that still exists, or null.
  SceneObject* nearest() const;
  SceneObject* nearest_with_tag(std::string_view tag) const;
  size_t detected_count() const { return count_; }

  void on_create() override;

 private:
  std::vector<Overlap2D> hits_;  // max_detections + 1: room for the sensor's own collider
  size_t count_ = 0;
};

}  // namespace rf::phys
