// The game's singletons are held per engine: two engines in one process (two peers in a test)
// each reach their own catalogue, HUD and camera follow, and one going away leaves the other's.
#include <gtest/gtest.h>

#include <memory>

#include "app/game_setup.h"
#include "arena/FollowTarget.h"
#include "arena/UI_Hero.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine_singletons.h"

namespace rf::test {
namespace {

using nlohmann::json;

// Checks that lookups through In() reach only the objects of the engine passed in, through scene
// changes and the destruction of another engine. game_engine builds each engine with a distinct
// verRelay, so catalogues can be told apart, and loading this scene brings in the HUD and camera
// follow. The last test exercises EngineSingletons directly, without an engine.
const json kHudScene = json::parse(R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "FollowTarget"}]},
  {"name": "HUD", "components": [{"type": "UI_Hero", "panel_end": "@PanelEnd"}], "children": [{"name": "PanelEnd"}]}
]})");

// An engine set up like the game, whose catalogue carries its own version string.
std::unique_ptr<Engine> game_engine(const std::string& version) {
  auto e = std::make_unique<Engine>(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT});
  // The changed setting must be stored before set_up_game, because the catalogue already exists
  // when that call returns.
  json setting = e->content().read_json("resources/GameSetting.json");
  setting["verRelay"] = version;
  e->content().put_resource("GameSetting", setting);
  std::string error;
  // EXPECT is needed here: gtest's ASSERT macros return without a value and do not compile in a
  // function returning a pointer.
  EXPECT_TRUE(app::set_up_game(*e, {.offline = true}, error)) << error;
  e->content().put_scene("hud", kHudScene);
  return e;
}

TEST(EngineSingletons, TwoEnginesInOneProcessEachSeeOnlyTheirOwn) {
  std::unique_ptr<Engine> a = game_engine("a-1");
  std::unique_ptr<Engine> b = game_engine("b-1");
  ASSERT_NE(Scr_GameData::In(*a), nullptr);
  ASSERT_NE(Scr_GameData::In(*b), nullptr);
  EXPECT_EQ(Scr_GameData::In(*a)->verRelay, "a-1");
  EXPECT_EQ(Scr_GameData::In(*b)->verRelay, "b-1");

  // Only a loads the HUD at first, so a slot shared by the whole process would show up as a
  // non-null result for b.
  ASSERT_TRUE(a->load_scene_now("hud"));
  ASSERT_NE(UI_Hero::In(*a), nullptr);
  ASSERT_NE(FollowTarget::In(*a), nullptr);
  EXPECT_EQ(UI_Hero::In(*b), nullptr) << "b has no HUD of its own and must not see a's";
  EXPECT_EQ(FollowTarget::In(*b), nullptr);

  ASSERT_TRUE(b->load_scene_now("hud"));
  const UI_Hero* b_hud = UI_Hero::In(*b);
  ASSERT_NE(b_hud, nullptr);
  EXPECT_NE(b_hud, UI_Hero::In(*a));
  EXPECT_EQ(&b_hud->engine(), b.get());
  EXPECT_EQ(&FollowTarget::In(*b)->engine(), b.get());

  a.reset();  // a's controllers and catalogue go with a
  // The same pointer as before: destroying a must neither clear nor replace b's entry.
  EXPECT_EQ(UI_Hero::In(*b), b_hud);
  EXPECT_TRUE(UI_Hero::In(*b)->panel_end);
  EXPECT_EQ(Scr_GameData::In(*b)->verRelay, "b-1");
}

TEST(EngineSingletons, ASceneControllerLeavesWithItsSceneAndTheNewSceneRegistersItsOwn) {
  std::unique_ptr<Engine> e = game_engine("v");
  ASSERT_TRUE(e->load_scene_now("hud"));
  // Keeps a reference and not a raw pointer, because the second HUD could be allocated at the
  // first one's address and look the same.
  const ObjectRef first = UI_Hero::In(*e)->object().ref();
  e->content().put_scene("empty", json::parse(R"({"objects": []})"));
  ASSERT_TRUE(e->load_scene_now("empty"));
  EXPECT_EQ(UI_Hero::In(*e), nullptr);
  EXPECT_EQ(FollowTarget::In(*e), nullptr);
  ASSERT_TRUE(e->load_scene_now("hud"));
  ASSERT_NE(UI_Hero::In(*e), nullptr);
  EXPECT_NE(UI_Hero::In(*e)->object().ref(), first);
}

// A behaviour that lends itself, as itself and as an interface that is not its first base (so the
// interface's address differs from the behaviour's), and never clears either entry.
struct Counter {
  virtual ~Counter() = default;
  virtual int count() const = 0;
};
struct Forgetful : Behaviour, Counter {
  int count() const override { return 7; }
};

TEST(EngineSingletons, AnOlderInstanceGoingAwayLeavesTheNewerOne) {
  Engine e;
  EngineSingletons& s = e.singletons();
  Forgetful* older = e.create_object("older")->add<Forgetful>();
  Forgetful* newer = e.create_object("newer")->add<Forgetful>();
  s.set(older);
  s.set(newer);
  s.clear(older);
  EXPECT_EQ(s.get<Forgetful>(), newer);
  s.clear(newer);
  EXPECT_EQ(s.get<Forgetful>(), nullptr);

  EngineSingletons owner;
  auto owned = std::make_shared<std::string>("held");
  std::weak_ptr<std::string> watch = owned;
  owner.set(std::move(owned));
  EXPECT_EQ(*owner.get<std::string>(), "held");
  EXPECT_EQ(owner.get<int>(), nullptr) << "entries are by type";
  owner.clear<std::string>();
  EXPECT_TRUE(watch.expired());
}

TEST(EngineSingletons, ABorrowedEntryWhoseLenderIsGoneReadsAsAbsentWithoutAClear) {
  Engine e;
  EngineSingletons& s = e.singletons();
  SceneObject* lender = e.create_object("lender");
  Forgetful* f = lender->add<Forgetful>();
  s.set(f);
  s.set<Counter>(f);
  ASSERT_EQ(s.get<Forgetful>(), f);
  ASSERT_EQ(s.get<Counter>(), static_cast<Counter*>(f));
  EXPECT_EQ(s.get<Counter>()->count(), 7);

  const ObjectId gone = lender->ref().id();
  e.destroy(lender);
  e.frame();
  EXPECT_EQ(s.get<Forgetful>(), nullptr);
  EXPECT_EQ(s.get<Counter>(), nullptr);

  // A new lender in the freed slot carries a new generation: the stale entries stay refused.
  SceneObject* heir = e.create_object("heir");
  heir->add<Forgetful>();
  ASSERT_EQ(heir->ref().id().index, gone.index) << "the test wants the slot reused";
  EXPECT_EQ(s.get<Forgetful>(), nullptr);
  EXPECT_EQ(s.get<Counter>(), nullptr);

  Forgetful* second = heir->get<Forgetful>();
  s.set<Counter>(second);
  EXPECT_EQ(s.get<Counter>(), static_cast<Counter*>(second)) << "registering again takes the new lender";
}

}  // namespace
}  // namespace rf::test
