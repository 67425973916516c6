// Templates as data: fields, references, nesting and the errors a broken file gives.
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/sprite.h"

namespace rf {
namespace {

using nlohmann::json;

struct Gun : Behaviour {
  float delay = 0;
  int rank = 0;
  TemplateRef bullet;
  ObjectRef muzzle;
  std::vector<ObjectRef> muzzles;
  Ref<Sprite> picture;
  int created_with_muzzle = -1;
  void on_create() override { created_with_muzzle = muzzle ? 1 : 0; }
};

struct ContentTest : ::testing::Test {
  Engine e;
  ContentTest() {
    e.registry().add<Gun>("Gun", [](Gun& g, FieldReader& r) {
      r.require("delay");
      r.read("delay", g.delay);
      r.read("rank", g.rank);
      r.read("bullet", g.bullet);
      r.read("muzzle", g.muzzle);
      r.read("muzzles", g.muzzles);
      r.read("picture", g.picture);
    });
  }
  std::string error_of(const json& tree) {
    e.content().put_template("Broken", tree);
    e.log().clear();
    EXPECT_EQ(e.spawn("Broken"), nullptr);
    return e.log().recent().empty() ? "" : e.log().recent().back();
  }
};

TEST_F(ContentTest, FieldsAndReferencesAreFilledBeforeCreation) {
  e.content().put_template("Hero/Gunner", json::parse(R"({
    "name": "Gunner", "tag": "Hero",
    "components": [{"type": "Gun", "delay": 0.5, "rank": 3, "bullet": "Amm/Basic",
                    "muzzle": "@Muzzles/M1", "muzzles": ["@Muzzles/M0", "@Muzzles/M1"], "picture": "@Pic"}],
    "children": [{"name": "Pic", "components": [{"type": "Sprite", "sprite": "gunner"}]},
                 {"name": "Muzzles", "children": [{"name": "M0", "position": [1, 0]}, {"name": "M1", "position": [1, 1]}]}]
  })"));
  SceneObject* o = e.spawn("Hero/Gunner", {5, 5, 0});
  ASSERT_NE(o, nullptr);
  Gun* g = o->get<Gun>();
  EXPECT_EQ(g->created_with_muzzle, 1);
  EXPECT_FLOAT_EQ(g->delay, 0.5f);
  EXPECT_EQ(g->bullet.name, "Amm/Basic");
  ASSERT_EQ(g->muzzles.size(), 2u);
  EXPECT_EQ(g->muzzles[1], g->muzzle);
  EXPECT_FLOAT_EQ(g->muzzle->transform().position().x, 6);
  EXPECT_EQ(g->picture->sprite, "gunner");
  EXPECT_EQ(o->tag(), "Hero");
}

TEST_F(ContentTest, BrokenTemplatesNameTheFileTheEntryAndTheField) {
  struct Case {
    const char* tree;
    const char* expect;
  };
  const Case cases[] = {
      {R"({"name": "X", "components": [{"type": "Gun"}]})", "'delay': missing"},
      {R"({"name": "X", "components": [{"type": "Gun", "delay": "slow"}]})", "'delay': expected a number"},
      {R"({"name": "X", "components": [{"type": "Gun", "delay": 1, "dleay": 2}]})", "'dleay': unknown field"},
      {R"({"name": "X", "components": [{"type": "Nope"}]})", "unknown component type \"Nope\""},
      {R"({"name": "X", "components": [{"type": "Gun", "delay": 1, "muzzle": "@Missing"}]})", "no object at path"},
      {R"({"name": "X", "layer": "NoSuchLayer"})", "unknown layer"},
      {R"({"name": "X", "colour": 1})", "unknown key 'colour'"},
      {R"({"name": "X", "components": [{"type": "Gun", "delay": 1, "picture": "@"}]})", "no component of the expected type"},
  };
  for (const Case& c : cases) {
    const std::string err = error_of(json::parse(c.tree));
    EXPECT_NE(err.find("templates/Broken.json"), std::string::npos) << err;
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.tree << " -> " << err;
  }
  EXPECT_EQ(e.object_count(), 0u);  // nothing half-built is left behind
}

TEST_F(ContentTest, TemplatesCanIncludeTemplatesButNotThemselves) {
  e.content().put_template("Part", json::parse(R"({"name": "Part", "tag": "Box"})"));
  e.content().put_template("Whole", json::parse(R"({"name": "Whole", "children": [{"template": "Part", "name": "P1", "position": [2, 0]}]})"));
  SceneObject* w = e.spawn("Whole");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->transform().find("P1"), nullptr);
  EXPECT_EQ(w->transform().find("P1")->object().tag(), "Box");
  e.content().put_template("Loop", json::parse(R"({"template": "Loop"})"));
  EXPECT_EQ(e.spawn("Loop"), nullptr);
  EXPECT_TRUE(e.log().contains("nested too deeply"));
}

TEST_F(ContentTest, UnsafeOrMissingNamesAreRefused) {
  EXPECT_EQ(e.spawn("../../etc/passwd"), nullptr);
  EXPECT_TRUE(e.log().contains("invalid content name"));
  EXPECT_EQ(e.spawn("NoSuchTemplate"), nullptr);
  EXPECT_TRUE(e.log().contains("cannot open"));
}

}  // namespace
}  // namespace rf
