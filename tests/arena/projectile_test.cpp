// The projectile renderer: spawning, ageing and culling, and how it cuts its instanced draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arena/ProjectileRenderer.h"
#include "arena/ProjectileTrail.h"
#include "arena_fixture.h"
#include "platform/engine/engine.h"

namespace rf {
namespace {

// The renderer belongs to the engine's object, so the returned pointer is good only while `e`
// lives. SpawnProjectile copies `life` and `damage` from these fields at the time of the call, so
// a test may change them between spawns to give each projectile its own values.
ProjectileRenderer* make_renderer(Engine& e, float life = 1) {
  auto* r = e.create_object("Projectiles")->add<ProjectileRenderer>();
  r->mesh = "quad";
  r->material = {"circle", {1, 0.8f, 0.3f, 1}};
  r->life = life;
  r->damage = 4;
  return r;
}

// The sizes come in draw order. A call to e.frame() starts the recorded list afresh, while direct
// BatchAndRender calls within a frame add to it.
std::vector<int> recorded_sizes(const Engine& e) {
  std::vector<int> out;
  for (const InstancedBatch& b : e.graphics().instanced_batches()) out.push_back(b.count);
  return out;
}

TEST(ProjectileRenderer, SpawnFillsARecordFromTheRendererSettings) {
  Engine e;
  ProjectileRenderer* r = make_renderer(e, 2.5f);
  r->SpawnProjectile({1, 2, 3}, Quat::from_z_degrees(30), 7, 1.5f);
  ASSERT_EQ(r->projectiles.size(), 1u);
  const ProjectileData& p = r->projectiles[0];
  EXPECT_EQ(p.pos, (Vec3{1, 2, 3}));
  EXPECT_EQ(p.rot, Quat::from_z_degrees(30));
  EXPECT_EQ(p.scale, (Vec3{1, 1, 1}));
  // `experation` is the time left in seconds, not a point in time: it starts at `life` and
  // UpdateProjectiles counts it down.
  EXPECT_EQ(p.experation, 2.5f);
  EXPECT_EQ(p.team, 7);
  EXPECT_EQ(p.damage, 4);
  EXPECT_EQ(p.damageScale, 1.5f);
  EXPECT_EQ(r->rayHitBuffer.size(), 1u);
  EXPECT_TRUE(r->splashPool.empty());
}

TEST(ProjectileRenderer, RenderDataIsTranslationTimesRotationTimesScale) {
  ProjectileData p;
  p.pos = {3, -4, 1};
  // The scale below differs per axis and the rotation is about a slanted axis, so swapping
  // rotation and scale would give a different matrix. With an even scale the two orders would
  // agree and the test would prove nothing.
  p.rot = Quat{0.2f, -0.3f, 0.5f, 0.7f}.normalized();
  p.scale = {2, 0.5f, 3};
  const Mat4 m = p.renderData();
  // The four points do not share a plane (the axes satisfy x + y + z = 1, the last point sums to
  // 3.5), so matching them pins down the whole affine map, translation included.
  for (Vec3 v : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{-2, 5, 0.5f}}) {
    const Vec3 want = p.pos + p.rot.rotate(scale(v, p.scale));
    const Vec3 got = m.transform_point(v);
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
  }
  // `at` takes row, then column. This is the bottom row, which must end up as 0 and 1 here; with
  // the arguments the other way round, (3, 0) would be the x translation, 3.
  EXPECT_EQ(m.at(3, 0), 0);
  EXPECT_EQ(m.at(3, 3), 1);
}

struct BatchCase {
  int count;
  std::vector<int> sizes;
};

TEST(ProjectileRenderer, BatchesHoldAtMost1023MatricesAllFullButTheLast) {
  // The counts sit on both sides of one and two full batches. 2046 is exactly 2 x 1023 and must
  // not leave an empty third batch, and an empty list must draw nothing at all.
  const BatchCase cases[] = {
      {0, {}},          {1, {1}},          {1022, {1022}},          {1023, {1023}},
      {1024, {1023, 1}}, {2046, {1023, 1023}}, {2047, {1023, 1023, 1}},
  };
  for (const BatchCase& c : cases) {
    // A new engine per case keeps the batches of earlier cases out of the recorded list.
    Engine e;
    ProjectileRenderer* r = make_renderer(e);
    // The x position doubles as the projectile's index, which can be read back from its matrix
    // after batching.
    for (int i = 0; i < c.count; ++i) r->SpawnProjectile({static_cast<float>(i), 0, 0}, Quat::identity(), 0, 1);
    r->BatchAndRender();
    EXPECT_EQ(recorded_sizes(e), c.sizes) << c.count;
    ASSERT_EQ(r->bufferedData.size(), c.sizes.size()) << c.count;
    // The matrices follow the list: batch k starts at projectile 1023 k.
    const Graphics& g = e.graphics();
    for (size_t k = 0; k < g.instanced_batches().size(); ++k) {
      const InstancedBatch& b = g.instanced_batches()[k];
      EXPECT_EQ(b.mesh, "quad");
      EXPECT_EQ(b.submesh, 0);
      EXPECT_EQ(b.material.sprite, "circle");
      const auto m = g.matrices(b);
      // m[12] is the x translation. For 2047 projectiles the batches start at 0, 1023 and 2046,
      // and the last one has 2046 as both its front and its back.
      EXPECT_EQ(m.front().m[12], static_cast<float>(k * 1023)) << c.count;
      EXPECT_EQ(m.back().m[12], static_cast<float>(k * 1023 + b.count - 1)) << c.count;
      EXPECT_EQ(r->bufferedData[k].size(), static_cast<size_t>(b.count));
    }
  }
}

TEST(ProjectileRenderer, SteadyFramesReuseOneBlockOfMatrices) {
  Engine e;
  ProjectileRenderer* r = make_renderer(e, 100);
  // 3000 projectiles make batches of 1023, 1023 and 954, and a life of 100 s keeps them all alive
  // through the test.
  for (int i = 0; i < 3000; ++i) r->SpawnProjectile({static_cast<float>(i), 0, 0}, Quat::identity(), 0, 1);
  e.frame();
  const std::vector<InstancedBatch>& batches = e.graphics().instanced_batches();
  ASSERT_EQ(batches.size(), 3u);
  // Only the address is kept for comparison, so the test takes no share in the block that could
  // affect its reuse.
  const auto* block = batches[0].block.get();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(batches[2].block.get(), block);
  e.frame();
  EXPECT_EQ(e.graphics().instanced_batches()[0].block.get(), block);
  // Drawn twice in one frame: the first draw keeps its matrices, the second gets a new block.
  r->projectiles[0].pos.x = -1;
  r->BatchAndRender();
  // Three batches from the frame plus three from the direct call, so index 3 is the first batch of
  // the second draw.
  ASSERT_EQ(e.graphics().instanced_batches().size(), 6u);
  EXPECT_EQ(e.graphics().matrices(e.graphics().instanced_batches()[0])[0].m[12], 0);
  EXPECT_EQ(e.graphics().matrices(e.graphics().instanced_batches()[3])[0].m[12], -1);
}

TEST(ProjectileRenderer, UpdateAgesCullsInOrderAndLeavesPositionsAlone) {
  Engine e;
  ProjectileRenderer* r = make_renderer(e);
  // Lives in binary fractions, so "exactly used up" is exact.
  const float lives[] = {0.5f, 0.25f, 1.0f, 0.25f, 0.75f};
  for (int i = 0; i < 5; ++i) {
    r->life = lives[i];
    r->SpawnProjectile({static_cast<float>(i), 0, 0}, Quat::from_z_degrees(90.0f * i), 0, 1);
  }
  r->UpdateProjectiles(0.25f);  // the two with 0.25 s reach exactly 0 and go in this update
  // The lives left are 0.25, 0, 0.75, 0 and 0.5, so 0, 2 and 4 stay. Their order matters: removing
  // by swapping in the last element would give 0, 4, 2.
  ASSERT_EQ(r->projectiles.size(), 3u);
  EXPECT_EQ(r->projectiles[0].pos.x, 0);
  EXPECT_EQ(r->projectiles[1].pos.x, 2);
  EXPECT_EQ(r->projectiles[2].pos.x, 4);
  EXPECT_EQ(r->projectiles[0].experation, 0.25f);
  // transPoint is the forward axis of the last survivor (turned about z, forward stays +z).
  const Quat tilted = Quat{0.3f, 0.1f, 0, 0.9f}.normalized();
  // Index 2 is still the last survivor after the next update: the first projectile runs out, and
  // the other two keep 0.5 and 0.25 s.
  r->projectiles[2].rot = tilted;
  r->UpdateProjectiles(0.25f);
  ASSERT_EQ(r->projectiles.size(), 2u);
  EXPECT_EQ(r->projectiles[0].pos.x, 2);
  const Vec3 f = tilted.rotate({0, 0, 1});
  EXPECT_NEAR(r->transPoint.x, f.x, 1e-6f);
  EXPECT_NEAR(r->transPoint.y, f.y, 1e-6f);
  EXPECT_NEAR(r->transPoint.z, f.z, 1e-6f);
  // When nothing survives, transPoint keeps its last value.
  r->UpdateProjectiles(5);
  EXPECT_TRUE(r->projectiles.empty());
  EXPECT_NEAR(r->transPoint.x, f.x, 1e-6f);
}

TEST(ProjectileRenderer, EachFrameAgesByGameTimeThenDraws) {
  Engine e;  // 1/60 s frames
  ProjectileRenderer* r = make_renderer(e, 0);
  r->SpawnProjectile({}, Quat::identity(), 0, 1);  // life 0: gone before it is ever drawn
  // Ageing has to come before drawing within the frame; the other way round would record a batch
  // of one here.
  e.frame();
  EXPECT_TRUE(r->projectiles.empty());
  EXPECT_TRUE(recorded_sizes(e).empty());

  r->life = 0.1f;
  r->SpawnProjectile({}, Quat::identity(), 0, 1);
  r->SpawnProjectile({}, Quat::identity(), 0, 1);
  e.frame();
  EXPECT_EQ(recorded_sizes(e), std::vector<int>{2});
  // Frozen game time neither ages nor removes them, and they are drawn every frame.
  e.clock().set_time_scale(0);
  for (int i = 0; i < 30; ++i) e.frame();
  EXPECT_EQ(recorded_sizes(e), std::vector<int>{2});
  e.clock().set_time_scale(1);
  // With the frame before the freeze this makes seven frames, about 0.117 s against a life of 0.1
  // s. Six in all would land on 0.1 s and depend on rounding.
  for (int i = 0; i < 6; ++i) e.frame();
  EXPECT_TRUE(r->projectiles.empty());
  EXPECT_TRUE(recorded_sizes(e).empty());
}

TEST(ProjectileTrail, DropsASparkAtEachBulletEveryFewFramesUpToItsLimit) {
  Engine e;
  ProjectileRenderer* r = make_renderer(e, 10);
  auto* trail = r->object().add<ProjectileTrail>();
  trail->renderer = ref_to(r);
  trail->every_frames = 2;
  trail->max_live = 5;
  for (float x : {3.0f, -7.0f}) {
    SceneObject* b = e.create_object("Bullet");
    b->set_tag("Amm");
    b->transform().set_position({x, 1, 0});
  }
  // This object lacks the "Amm" tag, so the exact count of 2 below also shows that it gets no
  // spark.
  e.create_object("Other")->transform().set_position({50, 50, 0});
  e.frame();
  EXPECT_TRUE(r->projectiles.empty());
  e.frame();
  ASSERT_EQ(r->projectiles.size(), 2u);
  EXPECT_EQ(r->projectiles[0].pos, (Vec3{3, 1, 0}));
  EXPECT_EQ(r->projectiles[1].pos, (Vec3{-7, 1, 0}));
  // The trail shrinks its sparks; a plain SpawnProjectile leaves the scale at 1.
  EXPECT_EQ(r->projectiles[1].scale, (Vec3{0.35f, 0.35f, 1}));
  // Five more drops of two would bring the total to 12. The odd limit is reached halfway through a
  // drop (2, 4, then one of two), so it must hold per spark, not per drop. None expire, as each
  // lives 10 s.
  for (int i = 0; i < 10; ++i) e.frame();
  EXPECT_EQ(r->projectiles.size(), 5u);
}

TEST(ProjectileRenderer, FieldsComeFromContent) {
  Engine e(test::arena_config());
  test::set_up_engine(e);
  e.content().put_scene("projectiles", nlohmann::json::parse(R"({"objects": [
    {"name": "P", "components": [{"type": "ProjectileRenderer", "mesh": "quad", "material": "circle",
      "material_color": [1, 0.5, 0.25, 0.5], "life": 0.4, "speed": 30, "damage": 2}]}]})"));
  ASSERT_TRUE(e.load_scene_now("projectiles"));
  const auto* r = e.find("P")->get<ProjectileRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mesh, "quad");
  EXPECT_EQ(r->material.sprite, "circle");
  EXPECT_FLOAT_EQ(r->material.color.g, 0.5f);
  EXPECT_FLOAT_EQ(r->material.color.a, 0.5f);
  EXPECT_FLOAT_EQ(r->life, 0.4f);
  EXPECT_FLOAT_EQ(r->speed, 30);
  EXPECT_FLOAT_EQ(r->damage, 2);
  e.content().put_scene("bad", nlohmann::json::parse(R"({"objects": [
    {"name": "P", "components": [{"type": "ProjectileRenderer", "material_color": [1, 2]}]}]})"));
  // A colour with two numbers makes the whole scene load fail instead of being filled up with
  // defaults.
  EXPECT_FALSE(e.load_scene_now("bad"));
}

}  // namespace
}  // namespace rf
