#pragma once
// The engine's 2D physics module: keeps a World2D in step with the scene's colliders, moves
// bodies by their velocity, and delivers trigger contact begins to both objects' behaviours after
// the step (never inside it). Objects marked for destruction, inactive objects and disabled
// colliders receive none.
#include <span>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/world2d.h"

namespace rf::phys {

// One object met by a ray. Callers keep buffers of these across frames, so the object is held by
// handle: it reads as absent once destroyed.
struct RayHit2D {
  ObjectRef object;
  Vec2 point{};
  float distance = 0;
};

// One object found by an area query, held by handle like a ray hit.
struct Overlap2D {
  ObjectRef object;
  float distance = 0;  // from the query's centre to the object's position
};

class Physics2D : public EngineModule {
 public:
  explicit Physics2D(LayerMatrix layers = {});

  // Adds the module to the engine, with the engine's layer table (set it first).
  static Physics2D& install(Engine& engine);

  void physics_step(Engine& engine) override;

  // Colliders on layers in `mask` along the ray, nearest first, into `hits`; returns how many.
  int ray_cast(Vec2 origin, Vec2 direction, float length, LayerMask mask, std::span<RayHit2D> hits);
  // Colliders on layers in `mask` that overlap the circle, nearest first, into `hits`; returns how
  // many. Allocates nothing once its scratch buffer has grown to the largest `hits` asked for.
  int overlap_circle(Vec2 centre, float radius, LayerMask mask, std::span<Overlap2D> hits);
  LayerMask mask(std::initializer_list<const char*> layer_names) const;

  World2D& world() { return world_; }
  size_t collider_count() const { return colliders_.size(); }

 private:
  friend class Collider2D;
  friend class Body2D;
  void add(Collider2D& c);
  void remove(Collider2D& c);
  void sync(Collider2D& c);
  void deliver(Engine& engine, uint64_t from, uint64_t to);
  static uint64_t pack(ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; }
  static ObjectId unpack(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v & 0xffffffffu)}; }

  World2D world_;
  Engine* engine_ = nullptr;
  std::vector<Collider2D*> colliders_;
  std::vector<RayHit> scratch_;
  std::vector<OverlapHit> overlap_scratch_;
};

}  // namespace rf::phys
