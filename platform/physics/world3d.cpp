/*
 * Simulates boxes in a Bullet discrete world and gives callers plain integer handles that index a
 * slot table. add_box checks and fills a slot, and the other methods turn a handle back into a
 * body through Impl::body, so a handle with no body behind it gives a default value or does
 * nothing. step turns uneven frame times into whole fixed steps, and the pose and velocity methods
 * read or overwrite the state those steps advance. Each body also carries its handle as Bullet's
 * user index, which leads a ray hit back to the caller's tag.
 */
#include "platform/physics/world3d.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace rf::phys {
namespace {

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 rf_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat rf_quat(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// The body holds a plain pointer to the shape. Members are destroyed in reverse order, so a dying
// slot lets go of the body before the shape.
struct Slot {
  std::unique_ptr<btBoxShape> shape;
  std::unique_ptr<btRigidBody> body;
  uint64_t user_data = 0;
};

}  // namespace

struct World3D::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  // Keeps pointers to the four objects above, so it must stay declared after them.
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<Slot> slots;
  // Handles emptied by remove, reused last in, first out: after removing 2 and then 5, add_box
  // returns 5, then 2.
  std::vector<int> free;

  btRigidBody* body(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= slots.size()) return nullptr;
    return slots[static_cast<size_t>(id)].body.get();
  }

  // The slots are declared after the world and die before it, so the bodies leave the world here
  // while both still exist.
  ~Impl() {
    for (Slot& s : slots)
      if (s.body) world.removeRigidBody(s.body.get());
  }
};

World3D::World3D(World3DSettings settings) : settings_(settings), impl_(std::make_unique<Impl>()) {
  impl_->world.setGravity(bt(settings_.gravity));
}

World3D::~World3D() = default;

int World3D::add_box(const Box3DDef& d) {
  if (count_ >= static_cast<size_t>(settings_.max_bodies)) return -1;
  if (!finite(d.half_extents) || !finite(d.position) || !finite(d.rotation) || !std::isfinite(d.mass)) return -1;
  if (d.half_extents.x <= 0 || d.half_extents.y <= 0 || d.half_extents.z <= 0 || d.mass < 0) return -1;
  const Quat rotation = d.rotation.normalized();
  Slot s;
  s.shape = std::make_unique<btBoxShape>(bt(d.half_extents));
  btVector3 inertia(0, 0, 0);
  // With zero mass the inertia stays zero, and Bullet treats the body as static.
  if (d.mass > 0) s.shape->calculateLocalInertia(d.mass, inertia);
  // No motion state is given, so Bullet takes the starting pose from m_startWorldTransform.
  btRigidBody::btRigidBodyConstructionInfo info(d.mass, nullptr, s.shape.get(), inertia);
  info.m_startWorldTransform = btTransform(bt(rotation), bt(d.position));
  info.m_friction = d.friction;
  info.m_restitution = d.restitution;
  info.m_linearDamping = d.linear_damping;
  info.m_angularDamping = d.angular_damping;
  // Corners roll on: without it a die can spin on a corner for a long time.
  info.m_rollingFriction = d.mass > 0 ? 0.01f : 0.0f;
  s.body = std::make_unique<btRigidBody>(info);
  s.user_data = d.user_data;
  impl_->world.addRigidBody(s.body.get());
  int id;
  if (!impl_->free.empty()) {
    id = impl_->free.back();
    impl_->free.pop_back();
    impl_->slots[static_cast<size_t>(id)] = std::move(s);
  } else {
    id = static_cast<int>(impl_->slots.size());
    impl_->slots.push_back(std::move(s));
  }
  impl_->slots[static_cast<size_t>(id)].body->setUserIndex(id);
  ++count_;
  return id;
}

void World3D::remove(int id) {
  btRigidBody* b = impl_->body(id);
  if (!b) return;
  // The world must drop its pointer before the slot reset frees the body. The handle may be given
  // out again by the next add_box, so callers should forget it.
  impl_->world.removeRigidBody(b);
  impl_->slots[static_cast<size_t>(id)] = Slot{};
  impl_->free.push_back(id);
  --count_;
}

bool World3D::valid(int id) const { return impl_->body(id) != nullptr; }

int World3D::step(float dt) {
  // Written as !(dt > 0) so that NaN is turned away along with zero and negative times.
  if (!(dt > 0) || !std::isfinite(dt)) return 0;
  carry_ += dt;
  int taken = 0;
  // A small tolerance so that a frame step equal to the fixed step never drifts into two steps
  // on one frame and none on the next.
  const float eps = settings_.fixed_step * 1e-3f;
  // With 1/60 s steps, a 0.04 s frame takes two steps and carries about 0.0067 s into the next
  // call.
  while (carry_ + eps >= settings_.fixed_step && taken < settings_.max_steps_per_call) {
    // Zero substeps makes Bullet advance once by exactly the given time, leaving carry_ as the one
    // accumulator.
    impl_->world.stepSimulation(settings_.fixed_step, 0);
    carry_ -= settings_.fixed_step;
    ++taken;
  }
  // At the defaults a 0.2 s frame takes 8 steps, and the 0.067 s left over is dropped; a remainder
  // of at most one step is kept.
  if (taken == settings_.max_steps_per_call && carry_ > settings_.fixed_step) carry_ = 0;
  // The tolerance can start a step slightly early and leave carry_ just below zero.
  if (carry_ < 0) carry_ = 0;
  steps_ += static_cast<uint64_t>(taken);
  return taken;
}

Pose3D World3D::pose(int id) const {
  const btRigidBody* b = impl_->body(id);
  if (!b) return {};
  // The body's own transform: the motion state would be interpolated between steps.
  const btTransform& t = b->getWorldTransform();
  return {rf_vec(t.getOrigin()), rf_quat(t.getRotation())};
}

void World3D::set_pose(int id, const Pose3D& pose) {
  btRigidBody* b = impl_->body(id);
  if (!b || !finite(pose.position) || !finite(pose.rotation)) return;
  b->setWorldTransform(btTransform(bt(pose.rotation.normalized()), bt(pose.position)));
  // A sleeping body would otherwise stay frozen at its new place.
  b->activate(true);
  // Keeps the broad phase in step for static bodies too.
  impl_->world.updateSingleAabb(b);
}

Vec3 World3D::velocity(int id) const {
  const btRigidBody* b = impl_->body(id);
  return b ? rf_vec(b->getLinearVelocity()) : Vec3{};
}

void World3D::set_velocity(int id, Vec3 v) {
  btRigidBody* b = impl_->body(id);
  if (!b || !finite(v) || b->isStaticObject()) return;
  b->setLinearVelocity(bt(v));
  b->activate(true);
}

Vec3 World3D::angular_velocity(int id) const {
  const btRigidBody* b = impl_->body(id);
  return b ? rf_vec(b->getAngularVelocity()) : Vec3{};
}

void World3D::set_angular_velocity(int id, Vec3 w) {
  btRigidBody* b = impl_->body(id);
  if (!b || !finite(w) || b->isStaticObject()) return;
  b->setAngularVelocity(bt(w));
  b->activate(true);
}

bool World3D::dynamic(int id) const {
  const btRigidBody* b = impl_->body(id);
  return b && !b->isStaticOrKinematicObject();
}

bool World3D::sleeping(int id) const {
  const btRigidBody* b = impl_->body(id);
  return b && !b->isActive();
}

uint64_t World3D::user_data(int id) const {
  const btRigidBody* b = impl_->body(id);
  return b ? impl_->slots[static_cast<size_t>(id)].user_data : 0;
}

bool World3D::ray_cast(Vec3 origin, Vec3 direction, float length, RayHit3D& hit) const {
  if (!finite(origin) || !finite(direction) || !(length > 0) || !std::isfinite(length)) return false;
  const btVector3 from = bt(origin), to = bt(origin + direction * length);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  hit.user_data = user_data(cb.m_collisionObject->getUserIndex());
  hit.point = rf_vec(cb.m_hitPointWorld);
  hit.normal = rf_vec(cb.m_hitNormalWorld);
  // The fraction runs from 0 to 1 along the segment: 0.25 of a length of 10 is 2.5. This is a true
  // distance only when direction is a unit vector.
  hit.distance = cb.m_closestHitFraction * length;
  return true;
}

}  // namespace rf::phys
