#pragma once
// A 3D rigid-body world on Bullet, knowing nothing of the engine: boxes (static or dynamic) under
// gravity, advanced in fixed steps, and ray casts. Bodies carry a caller's 64-bit tag (the engine
// glue packs an object id there). One world is repeatable: the same bodies made in the same order
// and stepped the same way give the same poses, bit for bit.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/geometry.h"

namespace rf::phys {

struct World3DSettings {
  Vec3 gravity{0, -9.81f, 0};
  float fixed_step = 1.0f / 60;  // seconds per simulation step
  int max_steps_per_call = 8;    // a long frame catches up at most this many steps; the rest is dropped
  int max_bodies = 4096;         // refused beyond this
};

struct Box3DDef {
  Vec3 half_extents{0.5f, 0.5f, 0.5f};
  float mass = 0;  // 0: static
  Vec3 position{};
  Quat rotation{};
  float friction = 0.6f;
  float restitution = 0.2f;
  float linear_damping = 0.05f, angular_damping = 0.1f;
  uint64_t user_data = 0;
};

struct Pose3D {
  Vec3 position{};
  Quat rotation{};
};

struct RayHit3D {
  uint64_t user_data = 0;
  Vec3 point{};
  Vec3 normal{};
  float distance = 0;
};

class World3D {
 public:
  explicit World3D(World3DSettings settings = {});
  ~World3D();
  World3D(const World3D&) = delete;
  World3D& operator=(const World3D&) = delete;

  // Returns the body's handle, or -1 for a bad definition (non-finite values, zero or negative
  // size, negative mass) or a full world.
  int add_box(const Box3DDef& def);
  void remove(int body);
  bool valid(int body) const;
  size_t body_count() const { return count_; }

  // Advances by `dt` seconds in whole fixed steps; what is left waits for the next call.
  // Returns the number of steps taken.
  int step(float dt);
  uint64_t steps_taken() const { return steps_; }

  Pose3D pose(int body) const;
  void set_pose(int body, const Pose3D& pose);
  Vec3 velocity(int body) const;
  void set_velocity(int body, Vec3 v);
  Vec3 angular_velocity(int body) const;
  void set_angular_velocity(int body, Vec3 w);
  bool dynamic(int body) const;
  bool sleeping(int body) const;
  uint64_t user_data(int body) const;

  // The nearest body along the segment from `origin`, `length` units along the unit `direction`.
  bool ray_cast(Vec3 origin, Vec3 direction, float length, RayHit3D& hit) const;

  const World3DSettings& settings() const { return settings_; }

 private:
  struct Impl;
  World3DSettings settings_;
  std::unique_ptr<Impl> impl_;
  size_t count_ = 0;
  float carry_ = 0;  // time not yet stepped
  uint64_t steps_ = 0;
};

}  // namespace rf::phys
