#pragma once
// A digest of the simulated state: 64-bit FNV-1a over a canonical little-endian encoding of every
// scene object (creation serial, name, tag, layer, active flags, place in the hierarchy, local
// transform, behaviour kinds), the fields that matter of its behaviours, the clock, the number of
// pending timers and routines, and the game's random generator. Behaviours contribute through hooks chosen by type: a new behaviour whose
// state matters adds one hook, and nothing else changes.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/template_ref.h"

namespace rf::test {

class DigestWriter {
 public:
  // Floats are written as multiples of `quantum` when it is above 0, otherwise by their bits.
  explicit DigestWriter(float quantum = 0) : quantum_(quantum) {}

  DigestWriter& u64(uint64_t v);
  DigestWriter& i64(int64_t v) { return u64(static_cast<uint64_t>(v)); }
  DigestWriter& boolean(bool v) { return u64(v ? 1 : 0); }
  DigestWriter& f32(float v);
  DigestWriter& f64(double v);
  DigestWriter& str(std::string_view s);
  DigestWriter& vec2(Vec2 v) { return f32(v.x).f32(v.y); }
  DigestWriter& vec3(Vec3 v) { return f32(v.x).f32(v.y).f32(v.z); }
  DigestWriter& quat(Quat q) { return f32(q.x).f32(q.y).f32(q.z).f32(q.w); }
  // An object by its creation serial; 0 when absent, so a reference to a destroyed object reads
  // the same however its slot is reused.
  DigestWriter& ref(const ObjectRef& r);
  DigestWriter& tmpl(const TemplateRef& t) { return str(t.name); }

  uint64_t value() const { return hash_; }

 private:
  void bytes(const unsigned char* p, size_t n);
  float quantum_;
  uint64_t hash_ = 14695981039346656037ULL;
};

class StateDigest {
 public:
  using Hook = std::function<void(const Behaviour&, DigestWriter&)>;

  explicit StateDigest(float quantum = 0) : quantum_(quantum) {}

  // `hook(const T&, DigestWriter&)` runs for every behaviour that is a T (base classes included),
  // after the hooks added before it.
  template <class T, class F>
  StateDigest& on(F hook) {
    hooks_.push_back([hook](const Behaviour& b, DigestWriter& w) {
      if (const T* t = dynamic_cast<const T*>(&b)) hook(*t, w);
    });
    return *this;
  }

  uint64_t of(Engine& engine) const;

 private:
  void object(const SceneObject& o, DigestWriter& w) const;
  float quantum_;
  std::vector<Hook> hooks_;
};

// Hooks for the physics bodies, the network views and the arena's behaviours.
StateDigest arena_state_digest(float quantum = 0);

}  // namespace rf::test
