// When trigger contacts begin: once per overlap, for bodies moved either way, never for
// disabled, destroyed or filtered ones.
#include <cmath>

#include "arena_world.h"

namespace rf::phys {
namespace {

using test::ArenaWorld;

using ContactTest = ArenaWorld;

// At 6 units a second, 60 steps carry the bullet from x=-3 to x=3 in moves of 0.1. It overlaps the
// box while its centre is within 0.75 of the origin, so for many steps in a row, yet only the
// first of them may report the pair.
TEST_F(ContactTest, PairBeginsOncePerOverlap) {
  const BodyId bullet = circle(1, -3, 0, 0.25f, "Amm");
  box(2, 0, 0, 0.5f, 0.5f, "Box");
  ASSERT_TRUE(world_.set_velocity(bullet, 6, 0));
  int begins = 0;
  for (int i = 0; i < 60; ++i) begins += static_cast<int>(step().size());  // passes through the box
  EXPECT_EQ(begins, 1);
  EXPECT_NEAR(world_.transform(bullet).x, 3, 1e-3);
  ASSERT_TRUE(world_.set_velocity(bullet, -6, 0));
  for (int i = 0; i < 60; ++i) begins += static_cast<int>(step().size());  // and back again
  EXPECT_EQ(begins, 2) << "a second overlap after separating begins again";
}

// The arena moves avatars and hero units by setting transforms each frame and leaves boxes
// where they are; every kind of pair must begin, in the step right after the move, whether the
// move is a short one or a jump from far away.
TEST_F(ContactTest, MovesBySetTransformBeginInTheirStep) {
  const BodyType types[] = {BodyType::fixed, BodyType::kinematic, BodyType::dynamic};
  uint64_t tag = 1;
  for (BodyType mover_type : types)
    for (BodyType still_type : types)
      for (float from : {1.05f, 80.0f}) {  // from close by, and from far away
        SCOPED_TRACE(testing::Message() << "mover " << int(mover_type) << " still " << int(still_type)
                                        << " from x=" << from);
        // Tags grow by two per case, so the rows lie 20 units apart (y = 10, 30, 50 and so on).
        // The boxes of earlier cases stay in the world without touching later ones.
        const float y = static_cast<float>(tag) * 10;
        // The still body takes the lower tag, so the pair expected below is already in the order
        // that step() returns.
        const uint64_t still_tag = tag++, mover_tag = tag++;
        box(still_tag, 0, y, 0.5f, 0.5f, "Box", still_type);
        const BodyId mover = circle(mover_tag, from, y, 0.5f, "Player", mover_type);
        // The half extent and the radius add up to 1.0: at x=1.05 there is a gap of 0.05, and at
        // 0.95 an overlap of the same size.
        EXPECT_TRUE(step().empty());
        ASSERT_TRUE(world_.set_transform(mover, 0.95f, y, 0));
        EXPECT_EQ(step(), (Pairs{{still_tag, mover_tag}}));
        ASSERT_TRUE(world_.set_transform(mover, 0.8f, y, 0));
        EXPECT_TRUE(step().empty()) << "still overlapping: no second begin";
        world_.destroy_body(mover);
      }
}

// All nine type combinations are tried with both bodies as triggers (solids 0), only the second
// (1) and neither (2). One trigger is enough for a pair to begin, whatever the types, even fixed
// against fixed.
TEST_F(ContactTest, TriggerPairsBeginWhateverTheirTypesAndSolidPairsNever) {
  const BodyType types[] = {BodyType::fixed, BodyType::kinematic, BodyType::dynamic};
  uint64_t tag = 1;
  Pairs expected;
  for (BodyType a : types)
    for (BodyType b : types)
      for (int solids = 0; solids <= 2; ++solids) {
        const float y = static_cast<float>(tag) * 10;
        BodyDef first, second;
        first.type = a;
        second.type = b;
        first.y = second.y = y;
        // Half a unit apart, the two default bodies overlap from the start, so no movement is
        // needed for a begin.
        second.x = 0.5f;
        first.is_trigger = solids < 1;
        second.is_trigger = solids < 2;
        first.user_data = tag++;
        second.user_data = tag++;
        make(first);
        make(second);
        if (solids < 2) expected.insert({first.user_data, second.user_data});
      }
  EXPECT_EQ(step(0), expected) << "created overlapping: they begin in the first step, even with time stopped";
}

// The bullet's positions are 10, 20, 30 and 40. The box around 20 contains one of them and is
// reported; the box around 35 spans 34 to 36, lies between two of them and is not.
TEST_F(ContactTest, FastBodiesKeepTheirSpeedAndBeginWhereTheyLand) {
  const BodyId bullet = circle(1, 0, 0, 0.1f, "Amm");
  box(2, 20, 0, 1, 1, "Box");
  box(3, 35, 0, 1, 1, "Box");
  ASSERT_TRUE(world_.set_velocity(bullet, 600, 0));  // 10 units per step at 60 Hz
  EXPECT_TRUE(step().empty());
  EXPECT_NEAR(world_.transform(bullet).x, 10, 1e-3);
  EXPECT_EQ(step(), (Pairs{{1, 2}}));
  EXPECT_NEAR(world_.transform(bullet).x, 20, 1e-3);
  EXPECT_TRUE(step().empty());
  EXPECT_TRUE(step().empty()) << "at x=40 it has jumped over the box at 35: no swept tests";
  ASSERT_TRUE(world_.set_velocity(bullet, 6000, -3000));
  // Half a second at 6000 adds 3000 to x=40, and at -3000 takes y to -1500. The world is stepped
  // directly because only the landing place matters here.
  ASSERT_TRUE(world_.step(0.5f));
  EXPECT_NEAR(world_.transform(bullet).x, 3040, 1e-1) << "no speed cap, whatever the step";
  EXPECT_NEAR(world_.transform(bullet).y, -1500, 1e-1);
  EXPECT_EQ(world_.velocity(bullet).x, 6000);
  // Only the bullet is listed: the fixed boxes did not move.
  ASSERT_EQ(world_.moved_bodies().size(), 1u);
  EXPECT_EQ(world_.moved_bodies()[0], bullet);
}

// A step of zero length is valid and still finds contacts, but a body with a velocity must neither
// move nor be listed as moved.
TEST_F(ContactTest, TimeStoppedMovesNothingByVelocity) {
  const BodyId bullet = circle(1, 0, 0, 0.1f, "Amm");
  ASSERT_TRUE(world_.set_velocity(bullet, 600, 0));
  step(0);
  EXPECT_EQ(world_.transform(bullet).x, 0);
  EXPECT_TRUE(world_.moved_bodies().empty());
}

// The circle of radius 1 covers the box's centre throughout, so whether a pair begins depends only
// on the enabled flag. Enabling counts as a fresh start: the pair begins again although the two
// never came apart.
TEST_F(ContactTest, DisabledBodiesTakeNoContactsAndReEnablingBeginsAgain) {
  BodyDef def;
  def.shape = ShapeKind::circle;
  def.radius = 1;
  def.enabled = false;
  def.user_data = 1;
  const BodyId hero = make(def);
  box(2, 0.5f, 0, 0.5f, 0.5f, "Box");
  EXPECT_TRUE(step().empty()) << "created disabled";
  EXPECT_FALSE(world_.enabled(hero));
  ASSERT_TRUE(world_.set_enabled(hero, true));
  EXPECT_EQ(step(), (Pairs{{1, 2}}));
  EXPECT_TRUE(step().empty());
  ASSERT_TRUE(world_.set_enabled(hero, false));
  ASSERT_TRUE(world_.set_transform(hero, 0.2f, 0, 0));
  EXPECT_TRUE(step().empty()) << "moved while disabled";
  ASSERT_TRUE(world_.set_enabled(hero, true));
  EXPECT_EQ(step(), (Pairs{{1, 2}})) << "enabled again while overlapping";

  ASSERT_TRUE(world_.set_enabled(hero, false));
  ASSERT_TRUE(world_.set_velocity(hero, 10, 0));
  step();
  // The exact comparison is intended: x must still be the very value given to set_transform, with
  // no velocity added.
  EXPECT_EQ(world_.transform(hero).x, 0.2f) << "a disabled body does not move";
}

// Both circles are moved onto the box, but a is destroyed before the step. Its pending move must
// not bring a begin, neither with the box nor with b, which it would also overlap.
TEST_F(ContactTest, DestroyedBodiesReportNothingAndTheirIdsGoStale) {
  const BodyId a = circle(1, 3, 0, 0.5f);
  const BodyId b = circle(2, 5, 0, 0.5f);
  box(3, 0, 0, 0.5f, 0.5f, "Box");
  ASSERT_TRUE(world_.set_transform(a, 0.2f, 0, 0));
  ASSERT_TRUE(world_.set_transform(b, -0.2f, 0, 0));
  world_.destroy_body(a);
  EXPECT_EQ(step(), (Pairs{{2, 3}}));

  // The last step's list stays as it was while the caller destroys what it delivers to.
  const std::vector<ContactBegin>& begun = world_.begun_contacts();
  ASSERT_EQ(begun.size(), 1u);
  world_.destroy_body(begun[0].a);
  world_.destroy_body(begun[0].b);
  ASSERT_EQ(begun.size(), 1u);
  EXPECT_FALSE(world_.contains(begun[0].a));
  EXPECT_FALSE(world_.contains(begun[0].b));
  // Destroying a earlier and both ends of the contact here accounts for all three bodies.
  EXPECT_EQ(world_.body_count(), 0u);

  const BodyId old = circle(10, 100, 100, 1);
  world_.destroy_body(old);
  const BodyId reused = circle(11, 100, 100, 1);
  ASSERT_EQ(reused.index, old.index) << "the slot is reused";
  // The index is the same, so the id has to carry something more to tell the new body from the old
  // one.
  EXPECT_NE(reused, old);
  EXPECT_FALSE(world_.contains(old));
  // Calls with a stale id report false, or a tag of 0, and must not reach the body that now holds
  // the slot. The reused body's tag and enabled flag are checked for that reason.
  EXPECT_FALSE(world_.set_transform(old, 1, 1, 0));
  EXPECT_FALSE(world_.set_velocity(old, 1, 1));
  EXPECT_FALSE(world_.set_enabled(old, false));
  EXPECT_FALSE(world_.set_layer(old, 1));
  EXPECT_EQ(world_.user_data(old), 0u);
  EXPECT_EQ(world_.user_data(reused), 11u);
  world_.destroy_body(old);  // again: ignored
  EXPECT_TRUE(world_.contains(reused));
  EXPECT_TRUE(world_.enabled(reused));
}

// Each row places two overlapping circles, so the layers alone decide. Hero and HeroMe appear in
// both orders because the matrix must not depend on which body was created first.
TEST_F(ContactTest, LayerMatrixDecidesWhichPairsBegin) {
  struct Case {
    const char* a;
    const char* b;
    bool begins;
  };
  const Case cases[] = {
      {"Amm", "Box", true},      {"Amm", "Amm", true},    {"Player", "Box", true}, {"Hero", "HeroMe", false},
      {"HeroMe", "Hero", false}, {"Box", "Box", false},   {"Box", "Wall", false},  {"Hero", "Hero", true},
      {"PlayerMe", "Amm", true}, {"Default", "Wall", true},
  };
  Pairs expected;
  uint64_t tag = 1;
  for (const Case& c : cases) {
    const float y = static_cast<float>(tag) * 10;
    circle(tag, 0, y, 0.5f, c.a);
    circle(tag + 1, 0.5f, y, 0.5f, c.b);
    if (c.begins) expected.insert({tag, tag + 1});
    tag += 2;
  }
  EXPECT_EQ(step(), expected);
}

// Hero ignores HeroMe, but HeroMe meets HeroMe, so changing one body's layer switches the pair on
// and off while nothing moves. The world must therefore look at resting bodies again after a layer
// or matrix change, not only at moved ones.
TEST_F(ContactTest, LayerChangesRefilterOverlappingPairs) {
  const BodyId hero = circle(1, 0, 0, 0.5f, "Hero");
  circle(2, 0.5f, 0, 0.5f, "HeroMe");
  EXPECT_TRUE(step().empty());
  ASSERT_TRUE(world_.set_layer(hero, layer("HeroMe")));
  EXPECT_EQ(world_.layer(hero), layer("HeroMe"));
  EXPECT_EQ(step(), (Pairs{{1, 2}})) << "now allowed while already overlapping";
  ASSERT_TRUE(world_.set_layer(hero, layer("Hero")));
  EXPECT_TRUE(step().empty());
  ASSERT_TRUE(world_.set_layer(hero, layer("HeroMe")));
  EXPECT_EQ(step(), (Pairs{{1, 2}})) << "filtered out in between, so it begins anew";

  LayerMatrix strict = world_.layer_matrix();
  strict.set_collides(layer("HeroMe"), layer("HeroMe"), false);
  world_.set_layer_matrix(strict);
  EXPECT_TRUE(step().empty());
  world_.set_layer_matrix(test::arena_layers());
  EXPECT_EQ(step(), (Pairs{{1, 2}}));
  // Valid layers run from 0 to 31, so 32 is the first one past the end.
  EXPECT_FALSE(world_.set_layer(hero, 32));
}

TEST_F(ContactTest, CollidersTurnAndSitAtTheirOffset) {
  BodyDef wall;
  wall.half_width = 5;
  wall.half_height = 0.1f;
  wall.user_data = 1;
  const BodyId w = make(wall);
  circle(2, 0, 3, 0.2f);
  EXPECT_TRUE(step().empty());
  // Lying flat, the wall reaches only y=0.1. After a quarter turn it reaches y=5 and crosses the
  // circle at y=3.
  ASSERT_TRUE(world_.set_transform(w, 0, 0, 1.5707964f));
  EXPECT_EQ(step(), (Pairs{{1, 2}})) << "turned upright, the wall reaches the circle";

  BodyDef offset;
  offset.shape = ShapeKind::circle;
  offset.radius = 0.3f;
  offset.x = 50;
  offset.offset_x = 2;  // collider centre at x=52 while unturned
  offset.user_data = 3;
  const BodyId o = make(offset);
  box(4, 52, 0, 0.1f, 0.1f);
  // The wall and the circle still overlap, but their pair has already begun, so only the new one
  // is listed.
  EXPECT_EQ(step(), (Pairs{{3, 4}}));
  // The offset turns with the body: after half a turn (2, 0) becomes (-2, 0), which leaves the box
  // at 52 and reaches the one at 48.
  ASSERT_TRUE(world_.set_transform(o, 50, 0, 3.1415927f));  // the offset now points to x=48
  box(5, 48, 0, 0.1f, 0.1f);
  EXPECT_EQ(step(), (Pairs{{3, 5}}));
}

// Two worlds fed the same calls report the same begins in the same order.
TEST(ContactOrder, SameCallsSameBegins) {
  // Each call builds its own world, so nothing carries over between the two runs. Bullets at 20 to
  // 24 units a second cover at least 40 units in the 120 frames and so cross the whole block of
  // boxes, which is 21 wide between centres.
  auto run = [] {
    World2D world(test::arena_layers());
    std::vector<BodyId> bullets;
    for (int i = 0; i < 40; ++i) {
      BodyDef box;
      box.x = static_cast<float>(i % 8) * 3;
      box.y = static_cast<float>(i / 8) * 3;
      box.layer = 6;
      // Boxes are tagged from 1000 and bullets from 0 to 39, so the tags never clash in the log.
      box.user_data = 1000 + static_cast<uint64_t>(i);
      world.create_body(box);
      BodyDef bullet;
      bullet.shape = ShapeKind::circle;
      bullet.radius = 0.2f;
      bullet.layer = 5;
      bullet.x = -5;
      bullet.y = static_cast<float>(i) * 0.4f;
      bullet.user_data = static_cast<uint64_t>(i);
      bullets.push_back(world.create_body(bullet));
      world.set_velocity(bullets.back(), 20 + static_cast<float>(i % 5), static_cast<float>(i % 3) - 1);
    }
    std::vector<std::pair<uint64_t, uint64_t>> log;
    for (int frame = 0; frame < 120; ++frame) {
      world.step(1.0f / 60);
      // The pairs are logged as reported, without sorting their ends, so the comparison covers
      // both the order of the contacts and which body comes first in each.
      for (const ContactBegin& c : world.begun_contacts()) log.emplace_back(c.user_a, c.user_b);
    }
    return log;
  };
  const auto first = run();
  // Two empty logs would also be equal, so the run has to produce a fair number of begins.
  EXPECT_GT(first.size(), 40u);
  EXPECT_EQ(first, run());
}

}  // namespace
}  // namespace rf::phys
