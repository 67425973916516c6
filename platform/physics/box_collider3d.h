#pragma once
// A 3D box collider on a scene object. On its own it is static (the board); with a RigidBody3D of
// positive mass on the same object it falls, tumbles and pushes. The box is `half_extents` times
// the object's scale, centred on the object.
#include "platform/engine/behaviour.h"
#include "platform/engine/geometry.h"

namespace rf::phys {

class Physics3D;

class BoxCollider3D : public PassiveComponent {
 public:
  Vec3 half_extents{0.5f, 0.5f, 0.5f};
  float friction = 0.6f;
  float restitution = 0.2f;

  // The body in the module's world, -1 while the object is inactive or the collider off.
  int body() const { return body_; }

  void on_create() override;
  void on_destroy() override;

 private:
  friend class Physics3D;
  friend class RigidBody3D;
  Physics3D* physics_ = nullptr;
  int body_ = -1;
  size_t slot_ = 0;
  Vec3 synced_position_{};
  Quat synced_rotation_{};
};

}  // namespace rf::phys
