#pragma once
// The 2D physics world of the arena: colliders on layers, trigger contact begins, ray casts and
// body velocity. Independent of the engine: bodies carry a caller's 64-bit tag (user_data).
//
// How it uses Box2D 2.4: for geometry only (circle and box shapes, their bounds, overlap by GJK,
// ray and point tests). Its world (b2World) is not used: its broad phase re-inserts every collider
// that moves more than 0.1 units in a step, which measured 1.0 ms a step for 1000 moving triggers
// and 1.4 us a ray cast here, beyond a frame's budget. Instead a hashed uniform grid finds the
// candidate pairs, a sorted list of last step's touching pairs turns overlaps into begins, and the
// world moves bodies itself, position += velocity * dt. Box2D's world would also have clamped any
// speed above 2 units per step and paired only pairs with a dynamic body; neither applies here:
// every kind of body meets every other. There are no swept tests: a collider that moves farther
// in one step than a thing is wide can pass it unseen.
//
// Units: game units and radians throughout. Boxes have no skin: colliders are exactly their size,
// and touching counts as overlapping.
//
// Contact begins: a pair begins once when its colliders start to overlap (again after they
// separate), when one of them is enabled while overlapping, and after a layer change that lets
// them touch. A step reports the overlaps of the positions it ends with, whether the bodies moved
// by velocity or by set_transform. Disabled and destroyed bodies take no contacts.
//
// Single-threaded, ray casts included. Nothing is called back while the world steps, so callers can
// never change it mid-step: they read begun_contacts() afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "body_def.h"
#include "body_id.h"
#include "layer_matrix.h"
#include "overlap_hit.h"
#include "pair_memory.h"
#include "placed_shape.h"
#include "ray_hit.h"
#include "spatial_grid.h"

namespace rf::phys {

struct World2DSettings {
  int max_bodies = 20000;         // create_body fails beyond this many live bodies
  float max_coordinate = 1.0e6f;  // positions and sizes beyond ±this are refused; velocity stops at it
  SpatialGridSettings grid;       // cell size and the broad phase's own limits
};

struct Transform2D {
  float x = 0, y = 0, angle = 0;
};

struct Velocity2D {
  float x = 0, y = 0;
};

// Two bodies whose colliders began to touch in the last step; a and b in no particular order.
struct ContactBegin {
  BodyId a, b;
  uint64_t user_a = 0, user_b = 0;
};

class World2D {
 public:
  explicit World2D(LayerMatrix layers = {}, World2DSettings settings = {});
  ~World2D();
  World2D(const World2D&) = delete;
  World2D& operator=(const World2D&) = delete;

  // A null id (and the reason in *error) for a bad definition or when max_bodies are live.
  BodyId create_body(const BodyDef& def, std::string* error = nullptr);
  // Stale and null ids are ignored.
  void destroy_body(BodyId id);
  bool contains(BodyId id) const { return slot(id) != nullptr; }
  size_t body_count() const { return live_; }

  // Setters return false for a stale id or a bad value and then change nothing.
  bool set_transform(BodyId id, float x, float y, float angle);
  bool set_velocity(BodyId id, float vx, float vy);  // fixed bodies refuse it
  bool set_enabled(BodyId id, bool enabled);
  bool set_layer(BodyId id, int layer);
  // Getters read zero values for a stale id.
  Transform2D transform(BodyId id) const;
  Velocity2D velocity(BodyId id) const;
  bool enabled(BodyId id) const;
  int layer(BodyId id) const;
  uint64_t user_data(BodyId id) const;

  // Moves enabled bodies by their velocity, then updates contacts. dt may be 0 (time stopped:
  // moves made by set_transform still report). False, doing nothing, for a negative or
  // non-finite dt.
  bool step(float dt);
  // The last step's contact begins, in a stable order. A body destroyed or disabled after the step
  // still appears here: check contains()/enabled() before delivering to it.
  const std::vector<ContactBegin>& begun_contacts() const { return begun_; }
  // The bodies the last step moved by their velocity, whose transforms the caller copies back.
  const std::vector<BodyId>& moved_bodies() const { return moved_; }

  // Up to `capacity` colliders on the ray from (x, y) along (dx, dy) for `length` units, on layers
  // in `mask`, nearest first, into `buffer`; returns how many. A collider holding the start is
  // hit at distance 0. Triggers count unless include_triggers is false. A zero direction, a
  // negative length or non-finite input give 0.
  int ray_cast(float x, float y, float dx, float dy, float length, LayerMask mask, RayHit* buffer, int capacity,
               bool include_triggers = true) const;

  // Up to `capacity` colliders that overlap the circle at (x, y) of `radius`, on layers in `mask`,
  // nearest first by the distance from the centre to each body's position (ties by slot), into
  // `buffer`; returns how many. Triggers count unless include_triggers is false. A negative radius
  // or non-finite input give 0. Allocates nothing once the world has stopped growing.
  int overlap_circle(float x, float y, float radius, LayerMask mask, OverlapHit* buffer, int capacity,
                     bool include_triggers = true) const;

  const LayerMatrix& layer_matrix() const { return layers_; }
  // Takes effect at the next step: overlapping pairs it newly allows begin then.
  void set_layer_matrix(const LayerMatrix& layers);

 private:
  struct Slot {
    PlacedShape shape;
    uint32_t generation = 1;
    uint64_t user_data = 0;
    Velocity2D velocity;
    BodyType type = BodyType::dynamic;
    int layer = 0;
    bool trigger = true;
    bool alive = false;
    bool enabled = true;
    bool restarted = false;  // created or enabled since the last step
  };

  Slot* slot(BodyId id);
  const Slot* slot(BodyId id) const;
  BodyId id_of(uint32_t index) const { return {index, slots_[index].generation}; }
  uint32_t take_slot();
  bool inside(float value) const;
  void restart(uint32_t index);
  void integrate(float dt);
  void find_touching();
  bool touching(uint32_t a, uint32_t b) const;
  void collect_begins();
  void complete(RayHit* hits, int count) const;
  // A fresh mark for a query that must test each slot once.
  uint32_t next_mark() const;

  LayerMatrix layers_;
  World2DSettings settings_;
  SpatialGrid grid_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
  PairMemory memory_;
  std::vector<uint64_t> touching_, begun_keys_;
  std::vector<uint32_t> restarted_;
  std::vector<ContactBegin> begun_;
  std::vector<BodyId> moved_;
  // Queries mark the slots they tested, so that a collider over several cells is tested once.
  mutable std::vector<uint32_t> ray_marks_;
  mutable uint32_t ray_mark_ = 0;
};

}  // namespace rf::phys
