/*
 * Gives each physics test its own World2D with an eight-layer collision matrix, and lets it place
 * tagged colliders and read contacts back as tag pairs. The placing helpers look a layer up by
 * name, fill a BodyDef and pass it to one create call, which fails the test with the world's
 * reason if the body is refused. Stepping turns the begun contacts into a set of tag pairs,
 * smaller tag first, so tests compare whole sets whatever the order of report. Tags are the
 * bodies' user_data and must differ within a test to tell the pairs apart.
 */
#pragma once
// A world with the arena's layers, and short ways to place colliders in it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "physics/world2d.h"

namespace rf::phys::test {

inline LayerMatrix arena_layers() {
  const auto content = nlohmann::json::parse(R"({
    "layers": ["Default", "PlayerMe", "Player", "HeroMe", "Hero", "Amm", "Box", "Wall"],
    "ignore": [["Hero", "HeroMe"], ["Box", "Box"], ["Wall", "Box"]]
  })");
  std::string error;
  std::optional<LayerMatrix> matrix = LayerMatrix::from_json(content, error);
  EXPECT_TRUE(matrix) << error;
  // A refused matrix fails the test above, but a default one is still returned so that the
  // fixture's world can be built.
  return matrix ? *matrix : LayerMatrix();
}

class ArenaWorld : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  // The name must be one listed in arena_layers(): the lookup's result is dereferenced unchecked.
  int layer(const char* name) const { return *world_.layer_matrix().index_of(name); }

  BodyId circle(uint64_t tag, float x, float y, float radius, const char* layer_name = "Default",
                BodyType type = BodyType::dynamic) {
    BodyDef def;
    def.shape = ShapeKind::circle;
    def.x = x;
    def.y = y;
    def.radius = radius;
    def.layer = layer(layer_name);
    def.type = type;
    def.user_data = tag;
    return make(def);
  }

  BodyId box(uint64_t tag, float x, float y, float half_w, float half_h, const char* layer_name = "Default",
             BodyType type = BodyType::fixed) {
    BodyDef def;
    def.shape = ShapeKind::box;
    def.x = x;
    def.y = y;
    def.half_width = half_w;
    def.half_height = half_h;
    def.layer = layer(layer_name);
    def.type = type;
    def.user_data = tag;
    return make(def);
  }

  BodyId make(const BodyDef& def) {
    std::string error;
    const BodyId id = world_.create_body(def, &error);
    EXPECT_FALSE(id.is_null()) << error;
    return id;
  }

  // Steps once and returns the begun pairs as sorted tag pairs.
  std::set<std::pair<uint64_t, uint64_t>> step(float dt = kDt) {
    EXPECT_TRUE(world_.step(dt));
    std::set<std::pair<uint64_t, uint64_t>> pairs;
    for (const ContactBegin& c : world_.begun_contacts()) {
      EXPECT_EQ(world_.user_data(c.a), c.user_a);
      EXPECT_EQ(world_.user_data(c.b), c.user_b);
      // Ordering the tags makes (2, 1) and (1, 2) the same entry.
      pairs.insert(std::minmax(c.user_a, c.user_b));
    }
    // The set swallows repeats, so only the size comparison can show that a pair was reported
    // twice.
    EXPECT_EQ(pairs.size(), world_.begun_contacts().size()) << "a pair began twice in one step";
    return pairs;
  }

  using Pairs = std::set<std::pair<uint64_t, uint64_t>>;

  World2D world_{arena_layers()};
};

}  // namespace rf::phys::test
