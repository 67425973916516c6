// The 3D physics module on an engine: bodies follow their objects and objects follow bodies, the
// scaled clock drives it, and inactive or destroyed objects leave the world.
#include "dice_fixture.h"
#include "platform/physics/box_collider3d.h"
#include "platform/physics/physics3d.h"
#include "platform/physics/rigid_body3d.h"

namespace rf::test {
namespace {

// Each test starts from a scene holding one board whose top face lies at y = 0 (centre -0.5 plus
// half height 0.5). It then spawns dice or edits the board, advances frames and reads the outcome
// from object transforms or through hits(), which asks the physics world itself. Edits made in
// code are checked only after a frame has run, when the physics world is expected to have caught
// up.
class Physics3DModule : public DiceTest {
 protected:
  void SetUp() override {
    e.content().put_scene("plain", nlohmann::json::parse(R"({"objects": [
      {"name": "Board", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider3D", "half_extents": [10, 0.5, 10]}]}]})"));
    ASSERT_TRUE(e.load_scene_now("plain"));
    physics = e.module<phys::Physics3D>();
    ASSERT_NE(physics, nullptr);
  }
  bool hits(Vec3 from, ObjectRef* what = nullptr) {
    phys::RayHit3DObject hit;
    const bool any = physics->ray_cast(from, {0, -1, 0}, 100, hit);
    if (what) *what = hit.object;
    return any;
  }
  phys::Physics3D* physics = nullptr;
};

TEST_F(Physics3DModule, ADieFallsOntoTheBoardAndItsObjectFollows) {
  SceneObject* die = e.spawn("Dice", {2, 4, 1}, Quat::identity());
  seconds(3);
  const Vec3 p = die->transform().position();
  // With the board's top at y = 0, a centre at 0.5 means the die lies flat, half an edge above it.
  EXPECT_NEAR(p.y, 0.5f, 0.02f);
  EXPECT_NEAR(p.x, 2, 0.05f);
  EXPECT_EQ(die->get<Scr_Dice>()->point, 4);
  ObjectRef met;
  ASSERT_TRUE(hits({2, 10, 1}, &met));
  EXPECT_EQ(met.get(), die);
}

TEST_F(Physics3DModule, AtTimeScaleZeroNothingMoves) {
  SceneObject* die = e.spawn("Dice", {0, 4, 0}, Quat::identity());
  seconds(0.2);
  const Vec3 before = die->transform().position();
  // The die is still falling here, so an unchanged position shows a paused simulation and not a
  // body at rest.
  e.clock().set_time_scale(0);
  seconds(1);
  EXPECT_EQ(die->transform().position(), before);
  e.clock().set_time_scale(1);
  seconds(0.2);
  EXPECT_LT(die->transform().position().y, before.y);
}

TEST_F(Physics3DModule, CodeMovesBodiesAndInactiveOrDestroyedObjectsLeaveTheWorld) {
  SceneObject* board = e.find("Board");
  board->transform().set_position({50, -0.5f, 0});
  frames(1);
  EXPECT_FALSE(hits({0, 10, 0}));
  EXPECT_TRUE(hits({50, 10, 0}));
  board->set_active(false);
  frames(1);
  EXPECT_FALSE(hits({50, 10, 0}));
  board->set_active(true);
  frames(1);
  EXPECT_TRUE(hits({50, 10, 0}));
  // Counted just before the destroy, so the check depends only on the difference of one.
  const size_t colliders = physics->collider_count();
  e.destroy(board);
  frames(1);
  EXPECT_EQ(physics->collider_count(), colliders - 1);
  EXPECT_FALSE(hits({50, 10, 0}));
}

}  // namespace
}  // namespace rf::test
