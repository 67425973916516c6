// The 3D world: a thrown die comes to rest flat on the board, the same throw in a fresh world
// ends bit for bit the same, rays find the nearest box, and bad bodies are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/engine/geometry3d.h"
#include "platform/engine/random.h"
#include "platform/physics/world3d.h"

namespace rf::phys {
namespace {

struct Throw {
  Pose3D pose;
  bool sleeping = false;
  float speed = 0;
};

// One die dropped with a seeded spin and sideways push onto a large static board.
Throw throw_die(uint64_t seed, int steps) {
  World3D world;
  world.add_box({.half_extents = {20, 0.5f, 20}, .mass = 0, .position = {0, -0.5f, 0}});
  Random random(seed);
  const Quat start = axis_angle(normalized({random.range_float(-1, 1), random.range_float(-1, 1), 0.3f}),
                                random.range_float(0, 360));
  const int die = world.add_box({.mass = 1, .position = {0, 10, 0}, .rotation = start});
  world.set_angular_velocity(die, {random.range_float(-10, 10), random.range_float(-10, 10), random.range_float(-10, 10)});
  world.set_velocity(die, {random.range_float(-3, 3), 0, random.range_float(-3, 3)});
  for (int i = 0; i < steps; ++i) world.step(1.0f / 60);
  return {world.pose(die), world.sleeping(die), world.velocity(die).length() + world.angular_velocity(die).length()};
}

// The largest |cos| between a local axis and the vertical: 1 when lying flat.
float flatness(Quat q) {
  const Vec3 axes[] = {right_axis(q), up_axis(q), forward_axis(q)};
  float best = 0;
  for (const Vec3& a : axes) best = std::max(best, std::abs(dot(a, kWorldUp)));
  return best;
}

TEST(World3D, AThrownDieComesToRestFlatOnTheBoard) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    const Throw t = throw_die(seed, 300);
    EXPECT_GT(flatness(t.pose.rotation), 0.999f) << "seed " << seed;
    EXPECT_NEAR(t.pose.position.y, 0.5f, 0.05f) << "seed " << seed;
    EXPECT_LT(t.speed, 0.05f) << "seed " << seed;
  }
}

TEST(World3D, TheSameThrowInAFreshWorldEndsTheSameBitForBit) {
  for (uint64_t seed : {3u, 9u}) {
    const Throw a = throw_die(seed, 200), b = throw_die(seed, 200);
    EXPECT_EQ(std::memcmp(&a.pose, &b.pose, sizeof(Pose3D)), 0) << "seed " << seed;
  }
  const Throw c = throw_die(4, 200), d = throw_die(5, 200);
  EXPECT_NE(std::memcmp(&c.pose, &d.pose, sizeof(Pose3D)), 0);
}

TEST(World3D, StepsAreFixedWhateverTheFrameTime) {
  World3D world;
  EXPECT_EQ(world.step(1.0f / 60), 1);
  EXPECT_EQ(world.step(1.0f / 120), 0);
  EXPECT_EQ(world.step(1.0f / 120), 1);
  EXPECT_EQ(world.step(0), 0);
  // A long stall catches up a bounded number of steps, and drops the rest.
  EXPECT_EQ(world.step(10), world.settings().max_steps_per_call);
  EXPECT_EQ(world.step(1.0f / 60), 1);
}

TEST(World3D, ARayFindsTheNearestBoxAndItsTag) {
  World3D world;
  world.add_box({.half_extents = {5, 0.5f, 5}, .position = {0, -0.5f, 0}, .user_data = 7});
  world.add_box({.half_extents = {0.5f, 0.5f, 0.5f}, .position = {0, 3, 0}, .user_data = 9});
  RayHit3D hit;
  ASSERT_TRUE(world.ray_cast({0, 10, 0}, {0, -1, 0}, 100, hit));
  EXPECT_EQ(hit.user_data, 9u);
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-4f);
  ASSERT_TRUE(world.ray_cast({2, 10, 0}, {0, -1, 0}, 100, hit));
  EXPECT_EQ(hit.user_data, 7u);
  EXPECT_NEAR(hit.distance, 10, 1e-3f);
  EXPECT_FALSE(world.ray_cast({20, 10, 0}, {0, -1, 0}, 100, hit));
  EXPECT_FALSE(world.ray_cast({0, 10, 0}, {0, -1, 0}, 5, hit));
}

TEST(World3D, BadBodiesAreRefusedAndAFullWorldSaysNo) {
  World3D world({.max_bodies = 2});
  EXPECT_EQ(world.add_box({.half_extents = {0, 1, 1}}), -1);
  EXPECT_EQ(world.add_box({.mass = -1}), -1);
  EXPECT_EQ(world.add_box({.position = {NAN, 0, 0}}), -1);
  const int a = world.add_box({});
  EXPECT_GE(a, 0);
  EXPECT_GE(world.add_box({}), 0);
  EXPECT_EQ(world.add_box({}), -1);
  world.remove(a);
  EXPECT_FALSE(world.valid(a));
  EXPECT_GE(world.add_box({}), 0);
}

}  // namespace
}  // namespace rf::phys
