// The layer matrix as content describes it, and the errors a content author sees.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "arena_world.h"
#include "physics/layer_matrix.h"

namespace rf::phys {
namespace {

// Builds layer matrices three ways, from the arena fixture, by default construction and from JSON
// text, and checks what each answers. Layers are addressed by index, names resolve to indices, and
// masks carry one bit per index. Lookups that fail give nullopt or an empty name, while a failed
// load gives no matrix and fills the caller's error string, which the last test matches against
// expected fragments.
TEST(LayerMatrix, LoadsNamesAndIgnoredPairs) {
  const LayerMatrix m = test::arena_layers();
  ASSERT_EQ(m.names().size(), 8u);
  EXPECT_EQ(m.index_of("Default"), 0);
  EXPECT_EQ(m.index_of("Wall"), 7);
  EXPECT_EQ(m.index_of("wall"), std::nullopt) << "names are exact";
  EXPECT_EQ(m.name_of(5), "Amm");
  EXPECT_EQ(m.name_of(8), "");
  const int hero = *m.index_of("Hero"), hero_me = *m.index_of("HeroMe"), box = *m.index_of("Box");
  const int amm = *m.index_of("Amm"), wall = *m.index_of("Wall");
  EXPECT_FALSE(m.collides(hero, hero_me));
  EXPECT_FALSE(m.collides(hero_me, hero)) << "an ignored pair is ignored from both sides";
  EXPECT_FALSE(m.collides(box, box));
  EXPECT_TRUE(m.collides(hero, hero));
  EXPECT_TRUE(m.collides(amm, box));
  // Layers 20 and 31 have no name but are still within the 32 valid indices, so they collide. The
  // two checks after this step just outside that range, to -1 and 32, where the answer is false.
  EXPECT_TRUE(m.collides(20, 31)) << "unnamed layers touch everything";
  EXPECT_FALSE(m.collides(-1, 0));
  EXPECT_FALSE(m.collides(0, 32));
  EXPECT_EQ(m.collision_mask(box), ~((1u << box) | (1u << wall)));

  std::string error;
  EXPECT_EQ(m.mask_of({"Box", "Wall"}, error), (1u << box) | (1u << wall));
  // An empty list is a valid mask of 0, which differs from the nullopt that an unknown name gives.
  EXPECT_EQ(m.mask_of({}, error), 0u);
  EXPECT_EQ(m.mask_of({"Box", "Walls"}, error), std::nullopt);
  EXPECT_NE(error.find("\"Walls\""), std::string::npos) << error;
}

TEST(LayerMatrix, DefaultHasNoNamesAndEveryPairTouches) {
  LayerMatrix m;
  EXPECT_TRUE(m.names().empty());
  EXPECT_EQ(m.collision_mask(0), kAllLayers);
  // The pair is cleared as (3, 4) and restored as (4, 3), so one call in either order must update
  // both directions.
  m.set_collides(3, 4, false);
  EXPECT_FALSE(m.collides(4, 3));
  m.set_collides(4, 3, true);
  EXPECT_TRUE(m.collides(3, 4));
}

TEST(LayerMatrix, BadContentNamesTheFault) {
  std::string many = "[";
  // Builds 33 names, L0 to L32, one over the limit. They are distinct, so the duplicate-name error
  // cannot be what stops the load.
  for (int i = 0; i < 33; ++i) many += (i ? ",\"L" : "\"L") + std::to_string(i) + "\"";
  many += "]";
  struct Case {
    std::string json;
    const char* error;
  };
  const Case cases[] = {
      {R"(["Default"])", "expected an object"},
      {R"({})", "\"layers\" must be a list"},
      {R"({"layers": "Default"})", "\"layers\" must be a list"},
      {R"({"layers": ["Default", 3]})", "\"layers\" entry 1 is not a string"},
      {R"({"layers": ["Default", ""]})", "layer 1 has an empty name"},
      {R"({"layers": ["Default", "Box", "Box"]})", "\"Box\" is named twice"},
      {R"({"layers": )" + many + "}", "33 layers, at most 32"},
      {R"({"layers": ["A"], "ignore": ["A", "A"]})", "\"ignore\" entry 0 must be a pair"},
      {R"({"layers": ["A"], "ignore": {"A": "A"}})", "\"ignore\" must be a list"},
      {R"({"layers": ["A"], "ignore": [["A", "A", "A"]]})", "\"ignore\" entry 0 must be a pair"},
      {R"({"layers": ["A", "B"], "ignore": [["A", "B"], ["B", "C"]]})", "entry 1 names unknown layer \"C\""},
      {R"({"layers": ["A", "B"], "ignore": [["X", "B"]]})", "entry 0 names unknown layer \"X\""},
      {R"({"layers": ["A"], "ignores": []})", "unknown field \"ignores\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error;
    EXPECT_FALSE(LayerMatrix::from_json(nlohmann::json::parse(c.json), error).has_value());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // rfind with position 0 can match only at the start, so this checks the prefix, while the find
    // above accepts the fragment anywhere.
    EXPECT_EQ(error.rfind("layer matrix: ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace rf::phys
