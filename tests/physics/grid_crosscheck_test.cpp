// The grid must never miss or invent a pair or a ray hit. A small grid with few buckets (so that
// cells share buckets), colliders over many cells and over the long-list limit, and random moves,
// toggles, layer changes, deaths and births, checked every step against testing all pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "physics/placed_shape.h"
#include "physics/world2d.h"

namespace rf::phys {
namespace {

using Pair = std::pair<uint64_t, uint64_t>;

// A wall from random_def() is at least 16 units long, which is 8 cells of size 2 and so more than
// the 6 a body may take here. With 16 buckets for a field some 60 units wide, distant cells have
// to share.
World2DSettings tight_grid() {
  World2DSettings s;
  s.grid.cell_size = 2;
  s.grid.buckets = 16;
  s.grid.max_cells = 6;
  return s;
}

// Layers 1 and 2 ignore each other and layer 3 ignores itself, which covers both a mixed pair and
// a layer against its own kind.
LayerMatrix four_layers() {
  LayerMatrix m;
  m.set_collides(1, 2, false);
  m.set_collides(3, 3, false);
  return m;
}

// All random choices come from one seeded generator, so a failing seed can be replayed. Adding or
// reordering a draw changes every later case, and another standard library may give other values,
// since the distributions' results are not fixed by the standard.
class Model {
 public:
  explicit Model(unsigned seed) : random_(seed) {}

  BodyDef random_def() {
    BodyDef d;
    d.shape = coin(0.5) ? ShapeKind::circle : ShapeKind::box;
    const bool wall = coin(0.05);  // long enough for the long list
    d.half_width = wall ? uniform(8, 20) : uniform(0.1f, 3);
    d.half_height = wall ? 0.5f : uniform(0.1f, 3);
    d.radius = uniform(0.1f, 3);
    d.offset_x = coin(0.2) ? uniform(-1, 1) : 0;
    d.x = uniform(-30, 30);
    d.y = uniform(-30, 30);
    d.angle = coin(0.5) ? uniform(-3.2f, 3.2f) : 0;
    d.layer = static_cast<int>(random_() % 4);
    d.is_trigger = coin(0.8);
    d.enabled = coin(0.9);
    // Tags are never reused, although the world may reuse slots, so a pair of tags cannot be
    // mistaken for one that a dead body was part of.
    d.user_data = next_tag_++;
    return d;
  }

  bool coin(double p) { return std::bernoulli_distribution(p)(random_); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }
  size_t pick(size_t n) { return static_cast<size_t>(random_() % n); }

 private:
  std::mt19937 random_;
  uint64_t next_tag_ = 1;
};

// The test's own record of a body, which every change made to the world has to be copied into; the
// expected results are worked out from it alone.
struct Tracked {
  BodyId id;
  BodyDef def;  // position and angle kept current
  // The current state. The flag inside def keeps the value used at creation.
  bool enabled = true;
  // Set for a new or re-enabled body: its pairs count as begun even if they were touching at the
  // last step.
  bool restarted = true;
};

PlacedShape shape_of(const Tracked& t) { return PlacedShape(t.def); }

// The full rule for a contact: both bodies enabled, at least one a trigger, layers that collide
// and shapes that overlap.
bool should_touch(const Tracked& a, const Tracked& b, const LayerMatrix& layers) {
  if (!a.enabled || !b.enabled || (!a.def.is_trigger && !b.def.is_trigger)) return false;
  return layers.collides(a.def.layer, b.def.layer) && shape_of(a).overlaps(shape_of(b));
}

TEST(GridCrossCheck, BeginsMatchTestingEveryPair) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Model model(seed);
    const LayerMatrix layers = four_layers();
    World2D world(layers, tight_grid());
    std::vector<Tracked> bodies;
    std::set<Pair> touching_before;
    // A failed ASSERT inside a lambda leaves only the lambda, so a body that was not created is
    // never added to the list.
    auto add = [&] {
      Tracked t;
      t.def = model.random_def();
      t.enabled = t.def.enabled;
      t.id = world.create_body(t.def);
      ASSERT_FALSE(t.id.is_null());
      bodies.push_back(t);
    };
    for (int i = 0; i < 150; ++i) add();
    size_t total_begins = 0;
    for (int step = 0; step < 60; ++step) {
      for (int change = 0; change < 20 && !bodies.empty(); ++change) {
        Tracked& t = bodies[model.pick(bodies.size())];
        const int what = static_cast<int>(model.pick(10));
        // Of ten draws, five move a body, two toggle it, one changes its layer and two replace it.
        if (what < 5) {
          t.def.x = std::clamp(t.def.x + model.uniform(-3, 3), -35.0f, 35.0f);
          t.def.y = std::clamp(t.def.y + model.uniform(-3, 3), -35.0f, 35.0f);
          t.def.angle += model.uniform(-0.5f, 0.5f);
          ASSERT_TRUE(world.set_transform(t.id, t.def.x, t.def.y, t.def.angle));
        } else if (what < 7) {
          // Read before the flip, so it is set on enabling only. A body switched off and on again
          // between two steps is a restart too, although no step saw it disabled.
          if (!t.enabled) t.restarted = true;
          t.enabled = !t.enabled;
          ASSERT_TRUE(world.set_enabled(t.id, t.enabled));
        } else if (what < 8) {
          // A layer change is no restart: only the layer held when the step runs counts, so
          // changing it and back in between begins nothing.
          t.def.layer = static_cast<int>(model.pick(4));
          ASSERT_TRUE(world.set_layer(t.id, t.def.layer));
        } else {
          world.destroy_body(t.id);
          // The last body fills the gap, and add() brings the count back to 150. If t was the last
          // one, it refers to a removed element after pop_back, so it must not be used again in
          // this pass.
          t = bodies.back();
          bodies.pop_back();
          add();
        }
      }
      ASSERT_TRUE(world.step(1.0f / 60));
      std::set<Pair> touching_now, expected;
      for (size_t i = 0; i < bodies.size(); ++i)
        for (size_t j = i + 1; j < bodies.size(); ++j) {
          if (!should_touch(bodies[i], bodies[j], layers)) continue;
          const Pair p = std::minmax(bodies[i].def.user_data, bodies[j].def.user_data);
          touching_now.insert(p);
          // A pair is due when it touches now and did not at the last step, or when either body
          // was restarted.
          if (!touching_before.count(p) || bodies[i].restarted || bodies[j].restarted) expected.insert(p);
        }
      std::set<Pair> actual;
      for (const ContactBegin& c : world.begun_contacts()) actual.insert(std::minmax(c.user_a, c.user_b));
      ASSERT_EQ(actual, expected) << "step " << step;
      // Comparing the sets hides a pair reported twice; the count does not.
      ASSERT_EQ(world.begun_contacts().size(), expected.size()) << "step " << step;
      total_begins += expected.size();
      touching_before = touching_now;
      // Cleared only after the comparison, so that a restart counts for exactly one step.
      for (Tracked& t : bodies) t.restarted = false;
    }
    EXPECT_GT(total_begins, 100u) << "the case must exercise contacts";
  }
}

// Bodies stand still here; only the rays vary. Each ray is tested against every collider, and the
// world must return the same nearest hits in the same order.
TEST(GridCrossCheck, RayHitsMatchTestingEveryCollider) {
  Model model(11);
  World2D world(four_layers(), tight_grid());
  std::vector<Tracked> bodies;
  for (int i = 0; i < 200; ++i) {
    Tracked t;
    t.def = model.random_def();
    t.enabled = t.def.enabled;
    t.id = world.create_body(t.def);
    bodies.push_back(t);
  }
  RayHit hits[6];
  size_t total_hits = 0;
  for (int ray = 0; ray < 800; ++ray) {
    const float x = model.uniform(-40, 40), y = model.uniform(-40, 40);
    const float angle = model.uniform(-3.2f, 3.2f);
    // Short rays are drawn on purpose, so that some end before leaving their first cells.
    const float length = model.coin(0.3) ? model.uniform(0, 2) : model.uniform(0, 90);
    const LayerMask mask = model.coin(0.5) ? kAllLayers : 0b0101u;
    const bool triggers = model.coin(0.8);
    const int capacity = 1 + static_cast<int>(model.pick(6));
    const b2Vec2 o(x, y), dir(std::cos(angle), std::sin(angle));

    // Sorting by fraction and then slot settles ties: if a ray starts inside several colliders,
    // all have fraction 0 and the lowest slot comes first. The world has to order its hits the
    // same way.
    std::vector<std::pair<float, uint32_t>> expected;  // fraction, slot
    std::map<uint32_t, uint64_t> tag_of;
    for (const Tracked& t : bodies) {
      // The shift binds tighter than the &, so this reads the mask's bit for the body's layer. The
      // mask 0b0101 lets layers 0 and 2 through.
      if (!t.enabled || !(mask >> t.def.layer & 1u) || (!triggers && t.def.is_trigger)) continue;
      const PlacedShape s = shape_of(t);
      b2RayCastOutput out;
      tag_of[t.id.index] = t.def.user_data;
      // A collider around the origin is a hit at fraction 0 and is tested before the cast. A ray
      // of length 0 can find nothing else.
      if (s.contains(o))
        expected.push_back({0.0f, t.id.index});
      else if (length > 0 && s.ray_cast(o, o + length * dir, 1, out))
        expected.push_back({out.fraction, t.id.index});
    }
    std::sort(expected.begin(), expected.end());
    // Cut after sorting, so a small capacity must yield the nearest hits and not just the first
    // ones found.
    expected.resize(std::min(expected.size(), static_cast<size_t>(capacity)));

    const int n = world.ray_cast(x, y, dir.x, dir.y, length, mask, hits, capacity, triggers);
    ASSERT_EQ(n, static_cast<int>(expected.size())) << "ray " << ray;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(hits[i].user_data, tag_of[expected[size_t(i)].second]) << "ray " << ray << " hit " << i;
      EXPECT_NEAR(hits[i].fraction, expected[size_t(i)].first, 1e-5) << "ray " << ray << " hit " << i;
    }
    total_hits += static_cast<size_t>(n);
  }
  EXPECT_GT(total_hits, 400u) << "the case must exercise hits";
}

TEST(GridCrossCheck, CircleOverlapsMatchTestingEveryCollider) {
  Model model(13);
  World2DSettings settings = tight_grid();
  // A radius of 5 covers about 25 to 36 cells of size 2 and stays under the limit, while a radius
  // of 25 covers over 600 and goes past it.
  settings.grid.max_query_cells = 40;  // some queries take the walk over every listed id
  World2D world(four_layers(), settings);
  std::vector<Tracked> bodies;
  for (int i = 0; i < 200; ++i) {
    Tracked t;
    t.def = model.random_def();
    t.enabled = t.def.enabled;
    t.id = world.create_body(t.def);
    bodies.push_back(t);
  }
  OverlapHit hits[8];
  size_t total_hits = 0;
  for (int query = 0; query < 600; ++query) {
    const float x = model.uniform(-40, 40), y = model.uniform(-40, 40);
    const float radius = model.coin(0.2) ? model.uniform(0, 1) : model.uniform(0, 25);
    const LayerMask mask = model.coin(0.5) ? kAllLayers : 0b0110u;
    const bool triggers = model.coin(0.8);
    const int capacity = 1 + static_cast<int>(model.pick(8));
    BodyDef probe_def;
    probe_def.shape = ShapeKind::circle;
    // The drawn radius can be 0 or close to it. The floor keeps the probe a real circle, while the
    // world is given the radius as drawn.
    probe_def.radius = std::max(radius, 1e-6f);
    probe_def.x = x;
    probe_def.y = y;
    const PlacedShape probe(probe_def);

    std::vector<std::pair<float, uint32_t>> expected;  // distance, slot
    std::map<uint32_t, uint64_t> tag_of;
    for (const Tracked& t : bodies) {
      if (!t.enabled || !(mask >> t.def.layer & 1u) || (!triggers && t.def.is_trigger)) continue;
      if (!probe.overlaps(shape_of(t))) continue;
      // The distance is measured to the body's position, not to its shape or offset centre, so a
      // long wall can overlap the circle and still report a distance greater than the radius.
      expected.push_back({std::hypot(t.def.x - x, t.def.y - y), t.id.index});
      tag_of[t.id.index] = t.def.user_data;
    }
    std::sort(expected.begin(), expected.end());
    expected.resize(std::min(expected.size(), static_cast<size_t>(capacity)));

    const int n = world.overlap_circle(x, y, radius, mask, hits, capacity, triggers);
    ASSERT_EQ(n, static_cast<int>(expected.size())) << "query " << query;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(hits[i].user_data, tag_of[expected[size_t(i)].second]) << "query " << query << " hit " << i;
      EXPECT_NEAR(hits[i].distance, expected[size_t(i)].first, 1e-4) << "query " << query << " hit " << i;
      // The returned id must belong to a living body, so that a caller can act on the hit.
      EXPECT_TRUE(world.contains(hits[i].body));
    }
    total_hits += static_cast<size_t>(n);
  }
  // Without a minimum, queries that found nothing on either side would pass unnoticed.
  EXPECT_GT(total_hits, 600u) << "the case must exercise hits";
}

}  // namespace
}  // namespace rf::phys
