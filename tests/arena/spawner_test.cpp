// The arena spawner: initial boxes, the box routine and its cap, bots up to the fighter limit,
// the message hold of the first second, and bad or excess "C_box" calls.
#include <cmath>
#include <regex>
#include <set>

#include "arena/Control_Map.h"
#include "arena/bot_names.h"
#include "arena_fixture.h"

namespace rf::test {
namespace {

using nlohmann::json;

class SpawnerTest : public ArenaTest {
 protected:
  void SetUp() override {
    room->set_offline_mode(true);
    ASSERT_TRUE(room->create_room({.name = "room"}));
  }
  Control_Map* load(int max_online, int max_offline) {
    json scene = small_arena_scene();
    scene["objects"].push_back(
        {{"name", "Map"},
         {"components",
          {{{"type", "NetworkView"}, {"scene_id", 1}},
           {{"type", "Control_Map"}, {"maxAI_Online", max_online}, {"maxAI_Offline", max_offline}}}}});
    e.content().put_scene("spawner_test", scene);
    EXPECT_TRUE(e.load_scene_now("spawner_test"));
    SceneObject* map = e.find("Map");
    return map ? map->get<Control_Map>() : nullptr;
  }
  size_t boxes() const { return e.count_with_tag("Box"); }
  static bool whole(float v) { return std::floor(v) == v; }
};

TEST_F(SpawnerTest, OfflineTheMasterScattersBoxesAndTopsThemUpTwicePerTurn) {
  Control_Map* map = load(3, 5);
  ASSERT_NE(map, nullptr);
  frames(1);  // the spawner starts
  EXPECT_EQ(map->MaxAI, 5);
  // The first box step ran before the 100 initial boxes were made.
  EXPECT_EQ(boxes(), 101u);
  // Master: one box 0.3 s in, then one at the start of each 1.4 s turn and one 0.3 s into it.
  struct At {
    double t;
    size_t count;
  };
  const At timeline[] = {{0.25, 101}, {0.35, 102}, {1.35, 102}, {1.45, 103}, {1.65, 103}, {1.75, 104}, {2.95, 105}};
  const double t0 = e.clock().time();
  for (const At& a : timeline) {
    while (e.clock().time() < t0 + a.t) e.frame();
    EXPECT_EQ(boxes(), a.count) << "at " << a.t << " s";
  }
  for (SceneObject* b : e.find_with_tag("Box")) {
    const Vec3 p = b->transform().position();
    EXPECT_TRUE(whole(p.x) && whole(p.y)) << p.x << "," << p.y;
    EXPECT_GE(p.x, -200);
    EXPECT_LE(p.x, 199);
    EXPECT_GE(p.y, -200);
    EXPECT_LE(p.y, 199);
    EXPECT_EQ(p.z, 0);
  }
}

TEST_F(SpawnerTest, TheBoxSupplyStopsAtTheCap) {
  load(0, 0);
  seconds(80);
  EXPECT_EQ(boxes(), Control_Map::kBoxCap);
  // Breaking boxes lets the routine top the supply up again, never beyond the cap.
  auto all = e.find_with_tag("Box");
  for (size_t i = 0; i < 10; ++i) e.destroy(all[i]);
  seconds(10);
  EXPECT_EQ(boxes(), Control_Map::kBoxCap);
}

TEST_F(SpawnerTest, BotsJoinOneEveryTwoSecondsUpToTheLimitCountingAvatars) {
  // Bots that stay where they are made, so their places can be read later.
  json still = e.content().read_json("templates/AI001.json");
  for (json& c : still["components"])
    if (c["type"] == "AI_Control") c["player_speed"] = 0;
  e.content().put_template("AI001", still);
  load(1, 4);
  avatar({0, 0, 0});
  seconds(10);
  const auto fighters = e.find_with_tag("Player");
  EXPECT_EQ(fighters.size(), 4u);
  const std::regex name("敌人[1-9][0-9][0-9]");
  int bots = 0;
  for (SceneObject* f : fighters) {
    const auto* b = f->get<AI_Control>();
    if (!b) continue;
    ++bots;
    EXPECT_TRUE(std::regex_match(b->player_name, name)) << b->player_name;
    EXPECT_TRUE(b->object().get<room::NetworkView>()->room_owned());
    const Vec3 p = f->transform().position();
    EXPECT_TRUE(whole(p.x) && whole(p.y));
    EXPECT_GE(p.x, -180);
    EXPECT_LE(p.x, 179);
    EXPECT_GE(p.y, -180);
    EXPECT_LE(p.y, 179);
  }
  EXPECT_EQ(bots, 3);
}

TEST(BotNames, TheDrawnNumberOrTheNextFreeOneWrappingRound) {
  std::set<std::string> all;
  for (int n = 100; n < 1000; ++n) all.insert("敌人" + std::to_string(n));
  std::set<std::string> all_but_250 = all;
  all_but_250.erase("敌人250");
  struct Case {
    int drawn;
    std::set<std::string> taken;
    std::string name;
  };
  const Case cases[] = {
      {500, {}, "敌人500"},
      {500, {"敌人500"}, "敌人501"},
      {500, {"敌人500", "敌人501", " 敌人502"}, "敌人502"},  // a player row's leading space is not the name
      {999, {"敌人999"}, "敌人100"},
      {700, all_but_250, "敌人250"},
      {700, all, "敌人700"},  // every number taken: a duplicate rather than no bot
  };
  for (const Case& c : cases) EXPECT_EQ(free_bot_name("敌人", c.drawn, c.taken), c.name) << c.drawn;
}

TEST_F(SpawnerTest, BotsNeverShareANameWithAnotherFighter) {
  json still = e.content().read_json("templates/AI001.json");
  for (json& c : still["components"])
    if (c["type"] == "AI_Control") c["player_speed"] = 0;
  e.content().put_template("AI001", still);
  room->set_nickname("敌人500");  // an empty name at Play becomes one of these too
  load(1, 41);
  avatar({0, 0, 0});
  seconds(90);
  std::set<std::string> names{"敌人500"};
  size_t bots = 0;
  for (SceneObject* f : e.find_with_tag("Player"))
    if (const auto* b = f->get<AI_Control>()) {
      ++bots;
      EXPECT_TRUE(names.insert(b->player_name).second) << b->player_name << " twice";
    }
  EXPECT_GE(bots, 30u);  // the avatar may fall, and bots shot down are replaced
  EXPECT_EQ(fighter_names(e), names);
}

TEST_F(SpawnerTest, ALimitOfZeroOrOfTheHumanPlayersMakesNoBot) {
  load(5, 0);
  seconds(5);
  EXPECT_EQ(e.count_with_tag("Player"), 0u);
  load(5, 1);
  avatar();
  seconds(5);
  EXPECT_EQ(e.count_with_tag("Player"), 1u);
}

TEST_F(SpawnerTest, TheMessageQueueIsHeldForTheFirstSecond) {
  load(0, 0);
  frames(1);
  EXPECT_TRUE(room->queue_paused());
  const double t0 = e.clock().time();
  while (e.clock().time() < t0 + 0.98) e.frame();
  EXPECT_TRUE(room->queue_paused());
  seconds(0.05);
  EXPECT_FALSE(room->queue_paused());
}

TEST_F(SpawnerTest, BadBoxCallsAreDroppedAndCounted) {
  Control_Map* map = load(0, 0);
  frames(1);
  const size_t before = boxes();
  room::NetworkView* v = map->object().get<room::NetworkView>();
  const room::CallInfo from{2};
  v->receive_call("C_box", from, {});
  v->receive_call("C_box", from, {int32_t{3}});
  v->receive_call("C_box", from, {room::Vec3{1e30f, 0, 0}});
  v->receive_call("C_box", from, {room::Vec3{std::nanf(""), 0, 0}});
  v->receive_call("C_box", from, {room::Vec3{0, 0, 0}, room::Vec3{1, 1, 0}});
  EXPECT_EQ(map->dropped_calls(), 5u);
  v->receive_call("C_box", from, {room::Vec3{12, -34, 0}});
  EXPECT_EQ(boxes(), before + 1);
}

TEST_F(SpawnerTest, BoxesFromOtherPeersStopAtTheCeiling) {
  Control_Map* map = load(0, 0);
  frames(1);
  room::NetworkView* v = map->object().get<room::NetworkView>();
  const size_t before = boxes();
  // Far more calls than eight honest peers could send; the box count stays bounded all the same.
  for (int i = 0; i < 2000; ++i) v->receive_call("C_box", room::CallInfo{2}, {room::Vec3{float(i % 100), 5, 0}});
  EXPECT_EQ(boxes(), Control_Map::kBoxCeiling);
  EXPECT_EQ(map->dropped_calls(), 2000u - (Control_Map::kBoxCeiling - before));
}

}  // namespace
}  // namespace rf::test
