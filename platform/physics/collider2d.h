#pragma once
// A 2D collider on a scene object: a box or circle on the object's layer. Trigger contacts with
// other colliders are delivered to the behaviours of both objects (on_contact) after the step.
// The object's transform is authoritative; the physics module copies it into the body.
#include "platform/engine/behaviour.h"
#include "platform/engine/geometry.h"
#include "platform/physics/body_def.h"
#include "platform/physics/body_id.h"

namespace rf::phys {

class Physics2D;

class Collider2D : public PassiveComponent {
 public:
  ShapeKind shape = ShapeKind::box;
  Vec2 size{1, 1};  // box width and height
  float radius = 0.5f;
  Vec2 offset{};
  bool trigger = true;
  BodyType body_type = BodyType::dynamic;

  BodyId body() const { return body_; }

  void on_create() override;
  void on_destroy() override;

 private:
  friend class Physics2D;
  friend class Body2D;
  Physics2D* physics_ = nullptr;
  BodyId body_;
  size_t slot_ = 0;  // index in the module's collider list
  float synced_x_ = 0, synced_y_ = 0, synced_angle_ = 0;
  int synced_layer_ = -1;
  bool synced_enabled_ = true;
};

}  // namespace rf::phys
