/*
 * Folds an engine's state into one running 64-bit hash, so that two runs can be compared by a
 * single number. StateDigest::of writes the engine-wide values first, then walks the scene depth
 * first from its roots, and object hands each behaviour to the hooks. One DigestWriter is passed
 * through the whole walk, so the order of the chained writes is part of the result. Adding,
 * removing or reordering a write changes the digests and calls for recording the golden ones
 * again.
 */
#include "tests/golden/state_digest.h"

#include <bit>
#include <cmath>
#include <typeinfo>

#include "arena/AI_Control.h"
#include "arena/Collector.h"
#include "arena/Hero_Control.h"
#include "arena/Player_Control.h"
#include "arena/ScrAmm.h"
#include "arena/ScrBox.h"
#include "platform/physics/body2d.h"
#include "platform/room/network_view.h"

namespace rf::test {

void DigestWriter::bytes(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // The product wraps modulo 2^64, which is well defined for an unsigned type.
    hash_ ^= p[i];
    hash_ *= 1099511628211ULL;
  }
}

DigestWriter& DigestWriter::u64(uint64_t v) {
  unsigned char b[8];
  // Shifting instead of copying memory fixes the byte order on any machine: 0x0102 gives 02, 01
  // and six zero bytes.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  bytes(b, sizeof b);
  return *this;
}

DigestWriter& DigestWriter::f32(float v) {
  if (std::isnan(v)) return u64(0x7fc00000u);  // one pattern for every NaN
  // With a quantum of 0.001, 1.2341 and 1.2344 both become 1234, while 1.2346 becomes 1235.
  if (quantum_ > 0) return i64(std::llround(static_cast<double>(v) / quantum_));
  return u64(std::bit_cast<uint32_t>(v == 0 ? 0.0f : v));  // -0 and +0 alike
}

DigestWriter& DigestWriter::f64(double v) {
  if (std::isnan(v)) return u64(0x7ff8000000000000ULL);
  if (quantum_ > 0) return i64(std::llround(v / quantum_));
  return u64(std::bit_cast<uint64_t>(v == 0 ? 0.0 : v));
}

DigestWriter& DigestWriter::str(std::string_view s) {
  // The length goes first so that "ab" then "c" does not read like "a" then "bc".
  u64(s.size());
  bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  return *this;
}

DigestWriter& DigestWriter::ref(const ObjectRef& r) {
  const SceneObject* o = r.get();
  return u64(o ? o->serial() : 0);
}

uint64_t StateDigest::of(Engine& engine) const {
  DigestWriter w(quantum_);
  w.u64(engine.clock().frame()).f64(engine.clock().time()).f32(engine.clock().time_scale());
  w.u64(engine.random().state());
  // Timers and routines by count: their due times are the scheduler's own.
  w.u64(engine.scheduler().pending_invocations()).u64(engine.scheduler().live_routines());
  w.str(engine.scene_name());
  const std::vector<SceneObject*> roots = engine.roots();
  w.u64(roots.size());
  for (const SceneObject* o : roots) object(*o, w);
  return w.value();
}

void StateDigest::object(const SceneObject& o, DigestWriter& w) const {
  // Objects are named after the template they were made from, so the name stands for it.
  w.u64(o.serial()).str(o.name()).str(o.tag()).i64(o.layer());
  w.boolean(o.active_self()).boolean(o.active()).boolean(o.marked_for_destroy());
  const Transform& t = o.transform();
  w.vec3(t.local_position()).quat(t.local_rotation()).vec3(t.local_scale());
  w.u64(o.behaviours().size());
  for (const auto& b : o.behaviours()) {
    // The text of typeid().name() is up to the compiler, so recorded digests hold between builds
    // that spell type names alike.
    w.str(typeid(*b).name()).boolean(b->enabled());
    // A hook writes nothing for a behaviour of another type; one that matches several hooks is
    // written by each, in the order they were added.
    for (const Hook& hook : hooks_) hook(*b, w);
  }
  // The child count marks where a subtree ends: without it, a child and a following sibling could
  // give the same stream.
  w.u64(t.child_count());
  for (const Transform* c : t.children()) object(c->object(), w);
}

StateDigest arena_state_digest(float quantum) {
  StateDigest d(quantum);
  d.on<phys::Body2D>([](const phys::Body2D& b, DigestWriter& w) { w.vec2(b.velocity()); });
  d.on<room::NetworkView>([](const room::NetworkView& v, DigestWriter& w) {
    w.i64(v.id()).i64(v.owner()).i64(v.creator()).boolean(v.room_owned()).str(v.template_name());
  });
  d.on<Collector>([](const Collector& c, DigestWriter& w) {
    w.str(c.player_name).i64(c.player_score).i64(c.player_box).f32(c.player_hp).f32(c.player_hpmax);
    w.ref(c.hero).boolean(c.firing());
  });
  d.on<Player_Control>([](const Player_Control& p, DigestWriter& w) {
    w.f32(p.player_speed).boolean(p.Control_PC).f32(p.angel_move);
  });
  d.on<AI_Control>([](const AI_Control& a, DigestWriter& w) {
    w.f32(a.player_speed).vec3(a.move_tranform).ref(a.lock_tranform).f32(a.size).u64(a.layer_mask);
    w.i64(a.mode_ai).i64(a.step_random);
  });
  d.on<Hero_Control>([](const Hero_Control& h, DigestWriter& w) {
    w.i64(h.hero_order).i64(static_cast<int>(h.hero_type)).f32(h.hero_hp).f32(h.hero_delay).tmpl(h.objAmm);
    w.i64(h.int_mGun).f64(h.time).ref(h.player).boolean(h.ai);
  });
  d.on<ScrAmm>([](const ScrAmm& a, DigestWriter& w) {
    w.ref(a.player_ref).f32(a.hp).f32(a.atk).f32(a.speed).tmpl(a.effBome);
  });
  d.on<ScrBox>([](const ScrBox& b, DigestWriter& w) { w.boolean(b.broken()); });
  return d;
}

}  // namespace rf::test
