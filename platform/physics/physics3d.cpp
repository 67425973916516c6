/*
 * Mirrors 3D box colliders as bodies in a World3D and writes the simulated poses back to the
 * scene. A collider stays registered from on_create() to on_destroy(), but holds a body only while
 * it is wanted; sync() attaches and detaches bodies as that changes. A step runs sync(), then the
 * world, then the copy back for dynamic bodies. RigidBody3D's methods reach the body through the
 * collider on the same object.
 */
#include "platform/physics/physics3d.h"

#include <cmath>

#include "platform/physics/box_collider3d.h"
#include "platform/physics/rigid_body3d.h"

namespace rf::phys {
namespace {

// A mirrored object has a negative scale, which would make a negative box side: half extent 0.5 at
// scale -2 must give 1, not -1.
Vec3 abs_scale(Vec3 s) { return {std::abs(s.x), std::abs(s.y), std::abs(s.z)}; }

}  // namespace

Physics3D::Physics3D(World3DSettings settings) : world_(settings) {}

Physics3D& Physics3D::install(Engine& engine, World3DSettings settings) {
  auto module = std::make_unique<Physics3D>(settings);
  Physics3D& physics = *module;
  // Set at once, so ray_cast() can resolve objects without waiting for add() to set it.
  physics.engine_ = &engine;
  engine.add_module(std::move(module));
  return physics;
}

void Physics3D::add(BoxCollider3D& c) {
  engine_ = &c.engine();
  c.physics_ = this;
  c.slot_ = colliders_.size();
  colliders_.push_back(&c);
  // An inactive object is only listed here; sync() attaches its body at the first step that finds
  // it active.
  if (c.object().active() && c.enabled()) attach_body(c);
}

void Physics3D::remove(BoxCollider3D& c) {
  detach_body(c);
  BoxCollider3D* last = colliders_.back();
  colliders_[c.slot_] = last;
  last->slot_ = c.slot_;
  colliders_.pop_back();
  c.physics_ = nullptr;
}

// Builds the body from the fields as they stand now. Later steps copy only the pose, so a new
// mass, scale, size or friction takes effect when the body is next detached and attached.
void Physics3D::attach_body(BoxCollider3D& c) {
  const RigidBody3D* rb = c.object().get<RigidBody3D>();
  Box3DDef def;
  def.half_extents = scale(c.half_extents, abs_scale(c.transform().lossy_scale()));
  // Mass 0 makes the body static, so switching the RigidBody3D off before attaching has the same
  // effect as not having one.
  def.mass = rb && rb->enabled() ? rb->mass : 0;
  def.position = c.transform().position();
  def.rotation = c.transform().rotation();
  def.friction = c.friction;
  def.restitution = c.restitution;
  def.user_data = pack(c.object().id());
  c.body_ = world_.add_box(def);
  if (c.body_ < 0) {
    c.engine().log().error("3D collider on \"" + c.object().path() + "\": refused (bad size, mass or pose, or a full world)");
    return;
  }
  c.synced_position_ = def.position;
  c.synced_rotation_ = def.rotation;
}

void Physics3D::detach_body(BoxCollider3D& c) {
  if (c.body_ >= 0) world_.remove(c.body_);
  // -1 marks the absence of a body, which makes a second detach harmless and tells sync() to
  // attach again.
  c.body_ = -1;
}

void Physics3D::sync(BoxCollider3D& c) {
  const bool wanted = c.object().active() && c.enabled() && !c.object().marked_for_destroy();
  if (!wanted) {
    detach_body(c);
    return;
  }
  if (c.body_ < 0) {
    attach_body(c);
    // attach_body() has just copied the current pose, so there is nothing left to compare.
    return;
  }
  const Vec3 p = c.transform().position();
  const Quat q = c.transform().rotation();
  if (p == c.synced_position_ && q == c.synced_rotation_) return;
  world_.set_pose(c.body_, {p, q});
  c.synced_position_ = p;
  c.synced_rotation_ = q;
}

void Physics3D::physics_step(Engine& engine) {
  if (colliders_.empty()) return;
  for (BoxCollider3D* c : colliders_) sync(*c);
  // With no step taken the poses have not changed, so the copy back is skipped.
  if (world_.step(engine.clock().delta()) == 0) return;
  for (BoxCollider3D* c : colliders_) {
    // Static bodies are left out: their objects' transforms lead and the bodies follow.
    if (c->body_ < 0 || !world_.dynamic(c->body_)) continue;
    const Pose3D pose = world_.pose(c->body_);
    c->transform().set_position(pose.position);
    c->transform().set_rotation(pose.rotation);
    // What the transform reads back, so a parent's rounding is not taken for a move by code.
    c->synced_position_ = c->transform().position();
    c->synced_rotation_ = c->transform().rotation();
  }
}

bool Physics3D::ray_cast(Vec3 origin, Vec3 direction, float length, RayHit3DObject& hit) const {
  RayHit3D h;
  // Scaled to unit length so that `length` is measured in world units: (0, 3, 4) becomes (0, 0.6,
  // 0.8). A zero direction stays zero instead of dividing by zero.
  const Vec3 dir = direction * (direction.length() > 0 ? 1 / direction.length() : 0);
  // On a miss `hit` is left untouched, so callers must check the result before reading it.
  if (!world_.ray_cast(origin, dir, length, h)) return false;
  hit.object = ObjectRef();
  if (SceneObject* o = engine_ ? engine_->get(unpack(h.user_data)) : nullptr) hit.object = o->ref();
  hit.point = h.point;
  hit.normal = h.normal;
  hit.distance = h.distance;
  return true;
}

void BoxCollider3D::on_create() {
  if (auto* p = engine().module<Physics3D>()) p->add(*this);
}

void BoxCollider3D::on_destroy() {
  if (physics_) physics_->remove(*this);
}

// Null unless the collider has a live body, so the getters below answer zero or false and the
// velocity setters do nothing while it is detached.
BoxCollider3D* RigidBody3D::collider() const {
  BoxCollider3D* c = object().get<BoxCollider3D>();
  return c && c->physics_ && c->body_ >= 0 ? c : nullptr;
}

Vec3 RigidBody3D::velocity() const {
  const BoxCollider3D* c = collider();
  return c ? c->physics_->world().velocity(c->body_) : Vec3{};
}

void RigidBody3D::set_velocity(Vec3 v) {
  if (BoxCollider3D* c = collider()) c->physics_->world().set_velocity(c->body_, v);
}

Vec3 RigidBody3D::angular_velocity() const {
  const BoxCollider3D* c = collider();
  return c ? c->physics_->world().angular_velocity(c->body_) : Vec3{};
}

void RigidBody3D::set_angular_velocity(Vec3 w) {
  if (BoxCollider3D* c = collider()) c->physics_->world().set_angular_velocity(c->body_, w);
}

void RigidBody3D::set_rotation(Quat rotation) {
  transform().set_rotation(rotation);
  BoxCollider3D* c = collider();
  if (!c) return;
  const Vec3 p = transform().position();
  const Quat q = transform().rotation();
  c->physics_->world().set_pose(c->body_, {p, q});
  // Recorded as sync() would, so the next step does not copy the same pose a second time.
  c->synced_position_ = p;
  c->synced_rotation_ = q;
}

bool RigidBody3D::sleeping() const {
  const BoxCollider3D* c = collider();
  return c && c->physics_->world().sleeping(c->body_);
}

}  // namespace rf::phys
