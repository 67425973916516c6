#include "platform/physics/physics2d.h"

#include <cmath>

#include "platform/physics/body2d.h"

namespace rf::phys {

Physics2D::Physics2D(LayerMatrix layers) : world_(std::move(layers)) {}

Physics2D& Physics2D::install(Engine& engine) {
  auto module = std::make_unique<Physics2D>(engine.layers());
  // Taken before the move: handing over the unique_ptr changes the owner, not the module's
  // address, so the reference stays good while the engine keeps the module.
  Physics2D& physics = *module;
  engine.add_module(std::move(module));
  return physics;
}

void Physics2D::add(Collider2D& c) {
  BodyDef def;
  def.type = c.body_type;
  def.shape = c.shape;
  // The body takes half sides, so a 3 by 1 collider gives 1.5 and 0.5. Size, shape, offset and
  // trigger are read only here; sync() follows just the enabled state, layer, position and angle.
  def.half_width = c.size.x / 2;
  def.half_height = c.size.y / 2;
  def.radius = c.radius;
  def.offset_x = c.offset.x;
  def.offset_y = c.offset.y;
  def.is_trigger = c.trigger;
  def.layer = c.object().layer();
  // Index 2 with generation 5 packs to 0x0000000200000005; the generation is kept so that a reused
  // index is not mistaken for this object.
  def.user_data = pack(c.object().id());
  const Vec3 p = c.transform().position();
  def.x = p.x;
  def.y = p.y;
  def.angle = c.transform().rotation().z_degrees() * kDegToRad;
  def.enabled = c.active_and_enabled();
  std::string error;
  c.body_ = world_.create_body(def, &error);
  // A refused body leaves physics_ null and the collider off the list, so on_destroy() has nothing
  // to remove.
  if (c.body_.is_null()) {
    c.engine().log().error("collider on \"" + c.object().path() + "\": " + error);
    return;
  }
  c.physics_ = this;
  engine_ = &c.engine();
  c.synced_x_ = def.x;
  c.synced_y_ = def.y;
  c.synced_angle_ = def.angle;
  c.synced_layer_ = def.layer;
  c.synced_enabled_ = def.enabled;
  c.slot_ = colliders_.size();
  colliders_.push_back(&c);
}

void Physics2D::remove(Collider2D& c) {
  world_.destroy_body(c.body_);
  c.body_ = {};
  // Swap-remove keeps removal O(1); the list order does not matter to contacts.
  Collider2D* last = colliders_.back();
  // If c is itself the last entry, these writes only touch c and pop_back() still drops it.
  colliders_[c.slot_] = last;
  last->slot_ = c.slot_;
  colliders_.pop_back();
  c.physics_ = nullptr;
}

void Physics2D::sync(Collider2D& c) {
  const bool enabled = c.active_and_enabled() && !c.object().marked_for_destroy();
  if (enabled != c.synced_enabled_) {
    world_.set_enabled(c.body_, enabled);
    c.synced_enabled_ = enabled;
  }
  if (!enabled) return;
  if (c.object().layer() != c.synced_layer_) {
    world_.set_layer(c.body_, c.object().layer());
    c.synced_layer_ = c.object().layer();
  }
  const Vec3 p = c.transform().position();
  // A centred circle is the same shape at every turn: its angle is not worked out each frame.
  const bool turns = c.shape != ShapeKind::circle || c.offset.x != 0 || c.offset.y != 0;
  const float angle = turns ? c.transform().rotation().z_degrees() * kDegToRad : c.synced_angle_;
  if (p.x != c.synced_x_ || p.y != c.synced_y_ || angle != c.synced_angle_) {
    world_.set_transform(c.body_, p.x, p.y, angle);
    c.synced_x_ = p.x;
    c.synced_y_ = p.y;
    c.synced_angle_ = angle;
  }
}

void Physics2D::physics_step(Engine& engine) {
  for (Collider2D* c : colliders_) sync(*c);
  world_.step(engine.clock().delta());
  for (BodyId id : world_.moved_bodies()) {
    SceneObject* o = engine.get(unpack(world_.user_data(id)));
    if (!o) continue;
    const Transform2D t = world_.transform(id);
    const Vec3 p = o->transform().position();
    o->transform().set_position({t.x, t.y, p.z});
    if (auto* c = o->get<Collider2D>()) {
      // Recording the written position keeps the next sync() from taking the body's own motion for
      // a move by code.
      c->synced_x_ = t.x;
      c->synced_y_ = t.y;
    }
  }
  // Copy: a contact call may destroy colliders, which only marks them until the frame ends.
  const std::vector<ContactBegin> begun = world_.begun_contacts();
  // The second call checks both objects afresh, so if A's handler destroys B, B is not told about
  // A.
  for (const ContactBegin& cb : begun) {
    deliver(engine, cb.user_a, cb.user_b);
    deliver(engine, cb.user_b, cb.user_a);
  }
}

void Physics2D::deliver(Engine& engine, uint64_t from, uint64_t to) {
  SceneObject* self = engine.get(unpack(from));
  SceneObject* other = engine.get(unpack(to));
  auto takes_contacts = [](SceneObject* o) {
    if (!o || o->marked_for_destroy() || !o->active()) return false;
    auto* c = o->get<Collider2D>();
    return c && c->enabled();
  };
  if (!takes_contacts(self) || !takes_contacts(other)) return;
  const auto& list = self->behaviours();
  // The size is read again on each turn and entries are reached by index, so no iterator is held
  // across a handler that may change the list.
  for (size_t i = 0; i < list.size(); ++i) {
    Behaviour& b = *list[i];
    if (b.enabled()) b.on_contact(*other);
    if (!takes_contacts(self) || !takes_contacts(other)) return;  // removed by an earlier handler
  }
}

int Physics2D::ray_cast(Vec2 origin, Vec2 direction, float length, LayerMask mask, std::span<RayHit2D> hits) {
  scratch_.resize(hits.size());
  const int n = world_.ray_cast(origin.x, origin.y, direction.x, direction.y, length, mask, scratch_.data(),
                                static_cast<int>(hits.size()));
  for (int i = 0; i < n; ++i) {
    RayHit2D& h = hits[static_cast<size_t>(i)];
    h.object = ObjectRef();
    h.point = {scratch_[size_t(i)].x, scratch_[size_t(i)].y};
    h.distance = scratch_[size_t(i)].distance;
    // engine_ is null until the first collider is added; the hit then keeps the empty handle set
    // above, as it does when the object is gone.
    if (SceneObject* o = engine_ ? engine_->get(unpack(scratch_[size_t(i)].user_data)) : nullptr) h.object = o->ref();
  }
  return n;
}

int Physics2D::overlap_circle(Vec2 centre, float radius, LayerMask mask, std::span<Overlap2D> hits) {
  if (overlap_scratch_.size() < hits.size()) overlap_scratch_.resize(hits.size());
  const int n = world_.overlap_circle(centre.x, centre.y, radius, mask, overlap_scratch_.data(), static_cast<int>(hits.size()));
  for (int i = 0; i < n; ++i) {
    const OverlapHit& found = overlap_scratch_[static_cast<size_t>(i)];
    Overlap2D& h = hits[static_cast<size_t>(i)];
    SceneObject* o = engine_ ? engine_->get(unpack(found.user_data)) : nullptr;
    // The entry is overwritten even when the object is gone, so a reused buffer never shows the
    // last query's object.
    h.object = o ? o->ref() : ObjectRef();
    h.distance = found.distance;
  }
  return n;
}

LayerMask Physics2D::mask(std::initializer_list<const char*> layer_names) const {
  LayerMask m = 0;
  for (const char* n : layer_names)
    if (auto i = world_.layer_matrix().index_of(n)) m |= 1u << *i;
  return m;
}

void Collider2D::on_create() {
  if (auto* p = engine().module<Physics2D>()) p->add(*this);
}
void Collider2D::on_destroy() {
  if (physics_) physics_->remove(*this);
}

void Body2D::set_velocity(Vec2 v) {
  velocity_ = v;
  auto* c = object().get<Collider2D>();
  // velocity() returns the stored value even when there is no registered collider to pass it to.
  if (c && c->physics_) c->physics_->world().set_velocity(c->body(), v.x, v.y);
}

}  // namespace rf::phys
