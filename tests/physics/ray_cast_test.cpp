// Ray casts: nearest first, filtered by mask and trigger flag, bounded by the caller's buffer,
// and counting the collider that holds the ray's start.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "arena_world.h"

namespace rf::phys {
namespace {

using test::ArenaWorld;

// Places tagged bodies in the fixture's world, queries it with rays and circles, and compares the
// tags that come back, in order, with the expected ones. Each query writes into a caller-supplied
// array and returns how many entries it filled, and tags() reads just that many. The ray tests
// share hits_, so a cast's results must be checked before the next cast overwrites them. Expected
// distances follow from the bodies' positions and half extents.
class RayCastTest : public ArenaWorld {
 protected:
  LayerMask mask(std::initializer_list<const char*> names) const {
    LayerMask m = 0;
    for (const char* n : names) m |= 1u << layer(n);
    return m;
  }
  // The count must be the value returned by the cast that filled the array, since entries past it
  // may be left over from an earlier one.
  std::vector<uint64_t> tags(const RayHit* hits, int count) const {
    std::vector<uint64_t> out;
    for (int i = 0; i < count; ++i) out.push_back(hits[i].user_data);
    return out;
  }
  // Eight slots is the upper bound for the capacity passed with this array; a test that needs more
  // hits must enlarge it first.
  RayHit hits_[8];
};

TEST_F(RayCastTest, NearestFirstWithinMaskAndCapacity) {
  // Created out of order so that creation order is not the answer.
  box(6, 6, 0, 0.5f, 0.5f, "Wall");
  // The first argument is the tag and here also equals x, so expected tags read as positions. The
  // near face lies at 2 - 0.5 = 1.5, which is the distance and hit x checked below. For box 6 the
  // face is at 5.5, giving a fraction of 5.5 / 10 = 0.55.
  box(2, 2, 0, 0.5f, 0.5f, "Wall");
  box(4, 4, 0, 0.5f, 0.5f, "Box");
  box(9, 4, 3, 0.5f, 0.5f, "Wall");  // off the ray
  const int all = world_.ray_cast(0, 0, 1, 0, 10, kAllLayers, hits_, 8);
  EXPECT_EQ(tags(hits_, all), (std::vector<uint64_t>{2, 4, 6}));
  EXPECT_NEAR(hits_[0].distance, 1.5f, 1e-4);
  EXPECT_NEAR(hits_[1].distance, 3.5f, 1e-4);
  EXPECT_NEAR(hits_[2].fraction, 0.55f, 1e-4);
  EXPECT_NEAR(hits_[0].x, 1.5f, 1e-4);
  EXPECT_NEAR(hits_[0].normal_x, -1, 1e-4);
  EXPECT_TRUE(world_.contains(hits_[0].body));
  EXPECT_EQ(world_.user_data(hits_[0].body), 2u);

  const int walls = world_.ray_cast(0, 0, 1, 0, 10, mask({"Wall"}), hits_, 8);
  EXPECT_EQ(tags(hits_, walls), (std::vector<uint64_t>{2, 6}));
  const int two = world_.ray_cast(0, 0, 1, 0, 10, kAllLayers, hits_, 2);
  EXPECT_EQ(tags(hits_, two), (std::vector<uint64_t>{2, 4}));
  // Box 4 has its near face at 3.5, beyond the ray's length of 3, so only box 2 is left.
  const int short_ray = world_.ray_cast(0, 0, 1, 0, 3, kAllLayers, hits_, 8);
  EXPECT_EQ(tags(hits_, short_ray), (std::vector<uint64_t>{2}));
  // Length is in world units, not multiples of the direction: with a direction of 5 the first hit
  // is still 1.5 away.
  const int scaled = world_.ray_cast(0, 0, 5, 0, 10, kAllLayers, hits_, 8);
  EXPECT_EQ(scaled, 3) << "the direction need not be of unit length";
  EXPECT_NEAR(hits_[0].distance, 1.5f, 1e-4);
  // Box 9, off the ray in the casts above, is straight ahead here: its lower face is at 3 - 0.5 =
  // 2.5.
  const int up = world_.ray_cast(4, 0, 0, 1, 10, kAllLayers, hits_, 8);
  EXPECT_EQ(tags(hits_, up), (std::vector<uint64_t>{4, 9})) << "the start inside box 4 counts at distance 0";
  EXPECT_EQ(hits_[0].distance, 0);
  EXPECT_NEAR(hits_[1].distance, 2.5f, 1e-4);
}

// The bullet's check: a ray from its centre along +x, one unit long, two hits kept.
TEST_F(RayCastTest, OwnColliderIsTheNearestHit) {
  const BodyId bullet = circle(1, 0, 0, 0.25f, "Amm");
  box(2, 0.8f, 0, 0.2f, 0.2f, "Wall");
  box(3, -0.8f, 0, 0.2f, 0.2f, "Wall");  // behind it: a +x ray never sees it
  int n = world_.ray_cast(0, 0, 1, 0, 1, mask({"Amm", "Wall"}), hits_, 2);
  ASSERT_EQ(tags(hits_, n), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(hits_[0].body, bullet);
  EXPECT_EQ(hits_[0].distance, 0);
  EXPECT_EQ(hits_[0].normal_x, -1) << "a start inside faces against the ray";
  // The wall's near face is at 0.8 - 0.2 = 0.6, measured from the ray's start and not from the
  // bullet's edge at 0.25.
  EXPECT_NEAR(hits_[1].distance, 0.6f, 1e-4);
  // With room for one hit the bullet's own collider takes the slot and the wall is lost. A caller
  // that wants the wall needs a second slot or a mask without the bullet's layer.
  n = world_.ray_cast(0, 0, 1, 0, 1, mask({"Amm", "Wall"}), hits_, 1);
  EXPECT_EQ(tags(hits_, n), (std::vector<uint64_t>{1}));
  n = world_.ray_cast(0, 0, 1, 0, 1, mask({"Wall"}), hits_, 2);
  EXPECT_EQ(tags(hits_, n), (std::vector<uint64_t>{2})) << "off the mask, the own collider is not hit";
  // From x = 5 the ray covers 5 to 6, far from both walls, so the Wall mask now finds nothing.
  ASSERT_TRUE(world_.set_transform(bullet, 5, 0, 0));
  n = world_.ray_cast(5, 0, 1, 0, 1, mask({"Wall"}), hits_, 2);
  EXPECT_EQ(n, 0);
  // A square bullet holds its start too.
  box(4, 10, 0, 0.25f, 0.25f, "Amm");
  n = world_.ray_cast(10, 0, 1, 0, 1, kAllLayers, hits_, 2);
  EXPECT_EQ(tags(hits_, n), (std::vector<uint64_t>{4}));
  // Zero length is accepted and reports the collider around the start, unlike the negative length
  // refused in BadInputHitsNothing.
  n = world_.ray_cast(10, 0, 1, 0, 0, kAllLayers, hits_, 2);
  EXPECT_EQ(tags(hits_, n), (std::vector<uint64_t>{4})) << "a ray of no length still has its start";
}

TEST_F(RayCastTest, TriggersDisabledAndDestroyedBodies) {
  BodyDef solid;
  solid.x = 3;
  solid.is_trigger = false;
  solid.user_data = 3;
  make(solid);
  const BodyId near = box(1, 1, 0, 0.2f, 0.2f);
  const BodyId mid = box(2, 2, 0, 0.2f, 0.2f);
  int n = world_.ray_cast(0, 0, 1, 0, 10, kAllLayers, hits_, 8);
  EXPECT_EQ(tags(hits_, n), (std::vector<uint64_t>{1, 2, 3}));
  // The last argument leaves triggers out. Bodies 1 and 2 come from box() and vanish, so that
  // helper makes triggers, while body 3 was explicitly made solid.
  n = world_.ray_cast(0, 0, 1, 0, 10, kAllLayers, hits_, 8, false);
  EXPECT_EQ(tags(hits_, n), (std::vector<uint64_t>{3}));
  // No step runs between these changes and the next cast, so disabling and destroying must take
  // effect for queries at once.
  ASSERT_TRUE(world_.set_enabled(near, false));
  world_.destroy_body(mid);
  n = world_.ray_cast(0, 0, 1, 0, 10, kAllLayers, hits_, 8);
  EXPECT_EQ(tags(hits_, n), (std::vector<uint64_t>{3}));
}

TEST_F(RayCastTest, BadInputHitsNothing) {
  // The box covers the origin, where most cases start, so a ray that was wrongly accepted would
  // have something to hit.
  box(1, 0, 0, 1, 1);
  struct Case {
    const char* name;
    float x, y, dx, dy, length;
    int capacity;
  };
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const Case cases[] = {
      {"zero direction", 0, 0, 0, 0, 5, 4}, {"negative length", 0, 0, 1, 0, -1, 4},
      {"nan start", nan, 0, 1, 0, 5, 4},   {"nan direction", 0, 0, nan, 1, 5, 4},
      {"infinite length", 0, 0, 1, 0, inf, 4}, {"huge direction", 0, 0, inf, 0, 5, 4},
      {"no capacity", 0, 0, 1, 0, 5, 0},   {"negative capacity", 0, 0, 1, 0, 5, -3},
  };
  for (const Case& c : cases) EXPECT_EQ(world_.ray_cast(c.x, c.y, c.dx, c.dy, c.length, kAllLayers, hits_, c.capacity), 0) << c.name;
  EXPECT_EQ(world_.ray_cast(0, 0, 1, 0, 5, kAllLayers, nullptr, 4), 0);
}

// A full buffer clips the ray; the kept hits must still be exactly the nearest ones.
TEST_F(RayCastTest, SmallBufferKeepsExactlyTheNearestOfMany) {
  std::mt19937 random(7);
  std::vector<float> centres;
  // Centres run from 1.0 to 42.3 in steps of 0.7. The shapes are 0.4 wide, so neighbours do not
  // overlap and the order of centres is also the order of hits.
  for (int i = 0; i < 60; ++i) centres.push_back(1.0f + static_cast<float>(i) * 0.7f);
  std::shuffle(centres.begin(), centres.end(), random);
  // The tag is the centre times ten, rounded, so 1.7 becomes 17. Offsets of 0.1 up or down stay
  // below the radius or half height of 0.2, so the ray along y = 0 still crosses each shape.
  for (size_t i = 0; i < centres.size(); ++i) {
    const bool round = i % 2 == 0;
    if (round)
      circle(static_cast<uint64_t>(centres[i] * 10 + 0.5f), centres[i], 0.1f, 0.2f);
    else
      box(static_cast<uint64_t>(centres[i] * 10 + 0.5f), centres[i], -0.1f, 0.2f, 0.2f);
  }
  std::sort(centres.begin(), centres.end());
  for (int capacity : {1, 2, 5, 8}) {
    const int n = world_.ray_cast(0, 0, 1, 0, 100, kAllLayers, hits_, capacity);
    ASSERT_EQ(n, capacity);
    for (int i = 0; i < n; ++i) EXPECT_EQ(hits_[i].user_data, static_cast<uint64_t>(centres[i] * 10 + 0.5f)) << i;
    for (int i = 1; i < n; ++i) EXPECT_LE(hits_[i - 1].distance, hits_[i].distance);
  }
}

TEST_F(RayCastTest, CircleOverlapIsNearestFirstWithinMaskCapacityAndEnabledBodies) {
  circle(1, 8, 0, 1, "Player");
  circle(2, 3, 0, 1, "PlayerMe");
  circle(3, 0, 5, 1, "Box");
  // At (1, 1) this would be the nearest body, about 1.41 away, so its absence from the results
  // shows that disabled bodies are skipped.
  const BodyId off = circle(4, 1, 1, 1, "Player");
  world_.set_enabled(off, false);
  box(5, 12, 0, 3, 0.5f, "Player");  // its centre is out of range, its edge is not
  circle(6, 30, 0, 1, "Player");      // out of range
  ASSERT_TRUE(world_.step(kDt));
  OverlapHit hits[8];
  // Hides the fixture's tags(), which takes RayHit entries, because overlap results are of another
  // type.
  auto tags = [&](int n) {
    std::vector<uint64_t> out;
    for (int i = 0; i < n; ++i) out.push_back(hits[i].user_data);
    return out;
  };
  // Distances go to the centre, so circle 2 reports 3 although its edge is at 2. The order follows
  // from 3, 5, 8 and 12. Box 5 is included because its left edge is at 12 - 3 = 9, inside the
  // radius of 10.
  EXPECT_EQ(tags(world_.overlap_circle(0, 0, 10, kAllLayers, hits, 8)), (std::vector<uint64_t>{2, 3, 1, 5}));
  EXPECT_NEAR(hits[0].distance, 3, 1e-5);
  EXPECT_EQ(tags(world_.overlap_circle(0, 0, 10, mask({"Player"}), hits, 8)), (std::vector<uint64_t>{1, 5}));
  EXPECT_EQ(tags(world_.overlap_circle(0, 0, 10, kAllLayers, hits, 2)), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(world_.overlap_circle(0, 0, -1, kAllLayers, hits, 8), 0);
  EXPECT_EQ(world_.overlap_circle(NAN, 0, 10, kAllLayers, hits, 8), 0);
  EXPECT_EQ(world_.overlap_circle(0, 0, 10, kAllLayers, nullptr, 8), 0);
}

}  // namespace
}  // namespace rf::phys
