#pragma once
// The engine's 3D physics module: keeps a World3D in step with the scene's 3D colliders. Before
// each step, colliders whose objects were moved by code (or turned on or off) are copied into
// their bodies; the world advances in fixed steps by the scaled frame time (so it stands still
// at time scale 0); then dynamic bodies are copied back into their objects' transforms.
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/world3d.h"

namespace rf::phys {

class BoxCollider3D;

// One object met by a ray, held by handle: it reads as absent once destroyed.
struct RayHit3DObject {
  ObjectRef object;
  Vec3 point{};
  Vec3 normal{};
  float distance = 0;
};

class Physics3D : public EngineModule {
 public:
  explicit Physics3D(World3DSettings settings = {});

  static Physics3D& install(Engine& engine, World3DSettings settings = {});

  void physics_step(Engine& engine) override;

  // The nearest collider along the ray (`direction` need not be unit); false when none.
  bool ray_cast(Vec3 origin, Vec3 direction, float length, RayHit3DObject& hit) const;

  World3D& world() { return world_; }
  const World3D& world() const { return world_; }
  size_t collider_count() const { return colliders_.size(); }

 private:
  friend class BoxCollider3D;
  friend class RigidBody3D;
  void add(BoxCollider3D& c);
  void remove(BoxCollider3D& c);
  void attach_body(BoxCollider3D& c);
  void detach_body(BoxCollider3D& c);
  void sync(BoxCollider3D& c);
  static uint64_t pack(ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; }
  static ObjectId unpack(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v & 0xffffffffu)}; }

  World3D world_;
  Engine* engine_ = nullptr;
  std::vector<BoxCollider3D*> colliders_;
};

}  // namespace rf::phys
