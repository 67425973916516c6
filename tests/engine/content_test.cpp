// Templates as data: fields, references, nesting and the errors a broken file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/engine/sprite.h"

namespace rf {
namespace {

using nlohmann::json;

// Builds objects from JSON templates and scenes and checks both what comes out and what a refused
// build leaves. Gun is a sample component with numbers and with references to templates, objects
// and components; the fixture's constructor registers it with a function that copies JSON fields
// into its members. Tests store a tree under a name, spawn it, then inspect the object or, on
// failure, the null result and the engine's log. The file limits are tested with real files in a
// temporary directory.
struct Gun : Behaviour {
  float delay = 0;
  int rank = 0;
  TemplateRef bullet;
  ObjectRef muzzle;
  std::vector<ObjectRef> muzzles;
  Ref<Sprite> picture;
  // -1 means on_create has not run, which keeps a missing call apart from a muzzle that was still
  // empty (0).
  int created_with_muzzle = -1;
  void on_create() override { created_with_muzzle = muzzle ? 1 : 0; }
};

struct ContentTest : ::testing::Test {
  Engine e;
  ContentTest() {
    e.registry().add<Gun>("Gun", [](Gun& g, FieldReader& r) {
      // Makes delay mandatory; the fields that are only read below may be left out of the JSON.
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
    // Older messages are dropped so that the last entry belongs to this spawn; an empty result
    // means nothing was logged.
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
  // A 1 proves that the path was resolved before on_create ran, although the muzzle is a
  // grandchild of the object that holds the Gun.
  EXPECT_EQ(g->created_with_muzzle, 1);
  EXPECT_FLOAT_EQ(g->delay, 0.5f);
  // The reference holds a name, and no template called Amm/Basic was stored, so filling the field
  // does not need the target to exist.
  EXPECT_EQ(g->bullet.name, "Amm/Basic");
  ASSERT_EQ(g->muzzles.size(), 2u);
  EXPECT_EQ(g->muzzles[1], g->muzzle);
  // The root stands at x = 5, Muzzles adds no offset and M1 adds 1, which gives 6 in the world.
  EXPECT_FLOAT_EQ(g->muzzle->transform().position().x, 6);
  EXPECT_EQ(g->picture->sprite, "gunner");
  EXPECT_EQ(o->tag(), "Hero");
}

TEST_F(ContentTest, BrokenTemplatesNameTheFileTheEntryAndTheField) {
  struct Case {
    const char* tree;
    const char* expect;
  };
  // Each tree holds one mistake, paired with a fragment of the message it must cause. In the last
  // one the bare "@" does resolve to an object, but X has no Sprite to give to picture.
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
  // The including entry replaces the name with P1, while the tag still comes from Part.
  EXPECT_EQ(w->transform().find("P1")->object().tag(), "Box");
  // This tree has no end, so the build depends on the nesting limit to stop.
  e.content().put_template("Loop", json::parse(R"({"template": "Loop"})"));
  EXPECT_EQ(e.spawn("Loop"), nullptr);
  EXPECT_TRUE(e.log().contains("nested too deeply"));
}

// Five levels of forty templates each would be 40^5 objects: the build stops at the budget instead.
TEST_F(ContentTest, ExpansionPastTheObjectBudgetFailsNamingTheTemplate) {
  // Fan0 holds forty Fan1 and so on down to Fan4, whose children are Fan5, the single leaf stored
  // after the loop.
  for (int level = 0; level < 5; ++level) {
    json children = json::array();
    for (int i = 0; i < 40; ++i) children.push_back({{"template", "Fan" + std::to_string(level + 1)}});
    e.content().put_template("Fan" + std::to_string(level), {{"name", "F"}, {"children", children}});
  }
  e.content().put_template("Fan5", {{"name", "Leaf"}});
  const size_t before = e.object_count();
  ContentLimits limits;
  limits.max_expanded_objects = 1000;
  e.content().set_limits(limits);
  EXPECT_EQ(e.spawn("Fan0"), nullptr);
  EXPECT_TRUE(e.log().contains("expands to more than 1000 objects")) << e.log().recent().back();
  EXPECT_TRUE(e.log().contains("templates/Fan")) << e.log().recent().back();
  EXPECT_EQ(e.object_count(), before) << "a refused build leaves nothing behind";
  // The budget is per build: exactly at it is fine, and each spawn starts afresh.
  limits.max_expanded_objects = 41;  // Fan4: itself and forty leaves
  e.content().set_limits(limits);
  ASSERT_NE(e.spawn("Fan4"), nullptr);
  // The two spawns make 82 objects together, which passes a budget of 41 only because the count
  // restarts for each build.
  ASSERT_NE(e.spawn("Fan4"), nullptr);
  limits.max_expanded_objects = 40;
  e.content().set_limits(limits);
  EXPECT_EQ(e.spawn("Fan4"), nullptr);
  // Scene loads obey the same budget: Fan3 would need 1 + 40 * 41 = 1641 objects.
  e.content().put_scene("Wide", {{"objects", {{{"template", "Fan3"}}}}});
  EXPECT_FALSE(e.load_scene_now("Wide"));
  EXPECT_TRUE(e.log().contains("expands to more than 40 objects"));
}

TEST(ContentFiles, OversizedDirectoriesAndOutOfRangeNumbersAreRefused) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "rf_content_files_test";
  // Clears what a run that stopped before its own clean-up may have left.
  fs::remove_all(root);
  fs::create_directories(root / "templates" / "Folder.json");
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before the engine reads it. The text is 212 bytes, over the limit of 100 set below.
  std::ofstream(root / "templates" / "Big.json") << R"({"name": ")" << std::string(200, 'x') << R"("})";
  std::ofstream(root / "templates" / "Small.json") << R"({"name": "Small"})";
  // 1e999 is beyond the largest double, about 1.8e308. The file stays under 100 bytes, so it is
  // refused for the number and not for its size.
  std::ofstream(root / "templates" / "Huge.json") << R"({"name": "H", "position": [1e999, 0]})";
  Engine e{EngineConfig{.content_root = root.string()}};
  ContentLimits limits;
  limits.max_file_bytes = 100;
  e.content().set_limits(limits);
  const std::pair<const char*, const char*> cases[] = {
      {"Big", "larger than 100 bytes"}, {"Folder", "is a directory"}, {"Huge", "out of range"}};
  for (const auto& [name, expected] : cases) {
    e.log().clear();
    EXPECT_EQ(e.spawn(name), nullptr) << name;
    EXPECT_TRUE(e.log().contains(expected)) << name << ": " << (e.log().recent().empty() ? "" : e.log().recent().back());
  }
  EXPECT_NE(e.spawn("Small"), nullptr);
  // A direct read_json call throws, whereas spawn turns the same kind of failure into a log entry
  // and a null result.
  EXPECT_THROW(e.content().read_json("../../../../dev/zero"), ContentError);  // never read whole
  fs::remove_all(root);
}

TEST_F(ContentTest, UnsafeOrMissingNamesAreRefused) {
  EXPECT_EQ(e.spawn("../../etc/passwd"), nullptr);
  EXPECT_TRUE(e.log().contains("invalid content name"));
  // A well-formed name with no file behind it gives a different message from a malformed one, so
  // the log tells the two apart.
  EXPECT_EQ(e.spawn("NoSuchTemplate"), nullptr);
  EXPECT_TRUE(e.log().contains("cannot open"));
}

}  // namespace
}  // namespace rf
