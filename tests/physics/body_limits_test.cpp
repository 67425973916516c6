// Bad values from content or game code are refused with a reason; nothing reaches Box2D that
// would make it assert.
#include <cmath>
#include <functional>

#include "arena_world.h"

namespace rf::phys {
namespace {

// Each case takes a default definition, which is valid as a box, and spoils it in one respect, so
// the refusal can only come from that. The circle cases switch the shape first, because the radius
// would not matter to a box.
TEST(BodyLimits, BadDefinitionsAreRefusedWithAReason) {
  struct Case {
    const char* name;
    std::function<void(BodyDef&)> spoil;
    const char* reason;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"nan x", [&](BodyDef& d) { d.x = nan; }, "position"},
      {"far y", [](BodyDef& d) { d.y = 2e6f; }, "position"},
      {"infinite angle", [](BodyDef& d) { d.angle = INFINITY; }, "angle"},
      {"layer 32", [](BodyDef& d) { d.layer = 32; }, "layer"},
      {"layer -1", [](BodyDef& d) { d.layer = -1; }, "layer"},
      {"flat box", [](BodyDef& d) { d.half_height = 0; }, "half extents"},
      {"negative box", [](BodyDef& d) { d.half_width = -1; }, "half extents"},
      {"huge box", [](BodyDef& d) { d.half_width = 5e6f; }, "half extents"},
      {"zero circle", [](BodyDef& d) { d.shape = ShapeKind::circle, d.radius = 0; }, "radius"},
      {"nan circle", [&](BodyDef& d) { d.shape = ShapeKind::circle, d.radius = nan; }, "radius"},
      {"nan offset", [&](BodyDef& d) { d.offset_y = nan; }, "offset"},
  };
  World2D world;
  for (const Case& c : cases) {
    BodyDef def;
    c.spoil(def);
    std::string error;
    EXPECT_TRUE(world.create_body(def, &error).is_null()) << c.name;
    // The reason has to name the bad value: a refusal for some other cause fails here even though
    // the id is null.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // A refused definition must not leave a half-made body behind that counts towards the limit.
  EXPECT_EQ(world.body_count(), 0u);
  BodyDef tiny;
  tiny.half_width = tiny.half_height = 1e-4f;  // far below Box2D's own minimum polygon area
  EXPECT_FALSE(world.create_body(tiny).is_null());
  EXPECT_TRUE(world.step(1.0f / 60));
}

// The limit counts living bodies, not creations: with room for 3, the fourth is refused, and after
// one is destroyed the next fits again.
TEST(BodyLimits, MaxBodiesIsASetting) {
  World2DSettings settings;
  settings.max_bodies = 3;
  World2D world({}, settings);
  BodyId ids[3];
  for (BodyId& id : ids) id = world.create_body({});
  std::string error;
  EXPECT_TRUE(world.create_body({}, &error).is_null());
  EXPECT_NE(error.find("max_bodies (3)"), std::string::npos) << error;
  world.destroy_body(ids[1]);
  EXPECT_FALSE(world.create_body({}).is_null());
}

// Every refused call must report false and leave the body as it was, which the zero velocity and
// the zero position confirm before the valid but extreme moves begin.
TEST(BodyLimits, BadMovesChangeNothing) {
  World2DSettings settings;
  settings.max_coordinate = 100;
  World2D world({}, settings);
  BodyDef fixed;
  fixed.type = BodyType::fixed;
  const BodyId wall = world.create_body(fixed);
  const BodyId bullet = world.create_body({});
  const float nan = std::nanf("");
  EXPECT_FALSE(world.set_transform(bullet, nan, 0, 0));
  // 101 is finite but just past this world's limit of 100.
  EXPECT_FALSE(world.set_transform(bullet, 0, 101, 0));
  EXPECT_FALSE(world.set_transform(bullet, 0, 0, INFINITY));
  EXPECT_FALSE(world.set_velocity(bullet, nan, 0));
  EXPECT_FALSE(world.set_velocity(wall, 1, 0)) << "fixed bodies do not move by velocity";
  EXPECT_EQ(world.velocity(wall).x, 0);
  EXPECT_FALSE(world.step(-1));
  EXPECT_FALSE(world.step(nan));
  EXPECT_FALSE(world.step(INFINITY));
  EXPECT_EQ(world.transform(bullet).x, 0);

  // 3e38 is still a finite float, so the velocity is accepted, but 10 seconds of it would be 3e39,
  // beyond what a float holds. The step must end at the limit on each axis, not at infinity or
  // NaN.
  ASSERT_TRUE(world.set_velocity(bullet, 3e38f, -3e38f));
  ASSERT_TRUE(world.step(10));
  EXPECT_EQ(world.transform(bullet).x, 100) << "held at max_coordinate";
  EXPECT_EQ(world.transform(bullet).y, -100);
  // With room for no hits, a null buffer is allowed and the count is 0.
  EXPECT_EQ(world.ray_cast(0, 0, 1, 0, 1e30f, kAllLayers, nullptr, 0), 0);
  RayHit hit;
  // The ray starts 0.1 from the held body's centre on each axis, so it begins inside it. It shows
  // that a body at the very edge of the world is still found, and that a length of 1e30 does not
  // keep the query walking cells.
  EXPECT_EQ(world.ray_cast(99.9f, -99.9f, 1, 0, 1e30f, kAllLayers, &hit, 1), 1);
}

// Settings come from a command line or a file: out-of-range ones must still give a working world.
TEST(BodyLimits, OutOfRangeGridSettingsStillWork) {
  struct Case {
    const char* name;
    float cell_size;
    int buckets, max_cells, max_ray_cells;
    int ray_hits;
  };
  const Case cases[] = {
      {"zero cell", 0, 64, 64, 64, 2},       {"nan cell", std::nanf(""), 64, 64, 64, 2},
      {"negative cell", -4, 64, 64, 64, 2},  {"microscopic cell", 1e-9f, 64, 64, 64, 2},
      {"no buckets", 4, 0, 64, 64, 2},       {"no cells per body", 4, 64, 0, 64, 2},
      {"huge cell", 1e30f, 64, 64, 64, 2},
      {"no ray cells", 4, 64, 64, 0, 1},  // one cell: the ray stops short of the second body
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World2DSettings settings;
    // Case lists buckets before max_cells, while this initialiser passes max_cells first. Swapping
    // them would make the "no buckets" row test the other limit.
    settings.grid = {c.cell_size, c.max_cells, c.buckets, c.max_ray_cells};
    World2D world({}, settings);
    BodyDef a, b;
    a.user_data = 1;
    b.x = 0.9f;
    b.user_data = 2;
    world.create_body(a);
    world.create_body(b);
    ASSERT_TRUE(world.step(1.0f / 60));
    // The default bodies lie 0.9 apart and overlap, so exactly one pair must begin however poor
    // the grid settings are.
    EXPECT_EQ(world.begun_contacts().size(), 1u);
    RayHit hits[2];
    // The ray runs from x=-3 to x=7, through both bodies, so every row expects 2 hits except the
    // one that limits the ray's cells.
    EXPECT_EQ(world.ray_cast(-3, 0, 1, 0, 10, kAllLayers, hits, 2), c.ray_hits);
  }
}

}  // namespace
}  // namespace rf::phys
