#pragma once
// Makes the BoxCollider3D on the same object a dynamic body of `mass`. Velocity and rotation set
// here go to the body at once; the module copies the body's pose into the transform after each step.
#include "platform/engine/behaviour.h"
#include "platform/engine/geometry.h"

namespace rf::phys {

class BoxCollider3D;

class RigidBody3D : public PassiveComponent {
 public:
  float mass = 1;

  Vec3 velocity() const;
  void set_velocity(Vec3 v);
  Vec3 angular_velocity() const;
  void set_angular_velocity(Vec3 w);
  // Turns the object and its body now, keeping the position.
  void set_rotation(Quat rotation);
  // True while the body rests (the world has put it to sleep).
  bool sleeping() const;

 private:
  BoxCollider3D* collider() const;
};

}  // namespace rf::phys
