#pragma once
// A 2D rigid body's velocity for an object that has a Collider2D. The physics module moves the
// object by it each step (units per second of game time).
#include "platform/engine/behaviour.h"
#include "platform/engine/geometry.h"

namespace rf::phys {

class Body2D : public PassiveComponent {
 public:
  Vec2 velocity() const { return velocity_; }
  void set_velocity(Vec2 v);

 private:
  Vec2 velocity_{};
};

}  // namespace rf::phys
