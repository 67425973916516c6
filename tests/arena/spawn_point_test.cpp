// Spawns: a fighter appears only on floor no wall covers and clear of every other fighter; a free
// first draw is kept as drawn, a refused one is drawn again, and a crowded arena still gets a spawn.
#include <deque>

#include "arena/UI_Hero.h"
#include "arena/spawn_point.h"
#include "arena_fixture.h"

namespace rf::test {
namespace {

using nlohmann::json;

json wall(const std::string& name, Vec3 at, float w, float h) {
  return {{"name", name},
          {"layer", "Wall"},
          {"position", {at.x, at.y}},
          {"components",
           {{{"type", "Collider2D"}, {"shape", "box"}, {"size", {w, h}}, {"trigger", false}, {"body", "fixed"}}}}};
}

class SpawnPointTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    json scene = small_arena_scene();
    scene["objects"].push_back(wall("Pillar", {-100, 60, 0}, 4, 40));  // x -102..-98, y 40..80
    e.content().put_scene("spawn_test", scene);
    ASSERT_TRUE(e.load_scene_now("spawn_test"));
    avatar({50, 50, 0});
    other = bot({-20, -20, 0});
  }
  // Chooses from `draws` in order, over the square -range..range-1; `used` tells how many were taken.
  Vec3 choose(std::deque<Vec3> draws, size_t& used, int range = 200) {
    const size_t given = draws.size();
    const Vec3 at = SpawnArea(e).choose([&] {
      if (draws.empty()) return Vec3{-100, 60, 0};  // past the list: into the wall
      const Vec3 next = draws.front();
      draws.pop_front();
      return next;
    }, range);
    used = given - draws.size();
    return at;
  }
  AI_Control* other = nullptr;
};

TEST_F(SpawnPointTest, RefusedDrawsAreDrawnAgainAndAFreeFirstDrawIsKept) {
  struct Case {
    const char* what;
    std::deque<Vec3> draws;
    Vec3 expected;
    size_t used;
  };
  const Vec3 free_floor{100, -100, 0};
  const Case cases[] = {
      {"free floor", {free_floor}, free_floor, 1},
      {"inside a wall", {{-100, 60, 0}, free_floor}, free_floor, 2},
      {"touching a wall's face", {{-97, 70, 0}, free_floor}, free_floor, 2},
      {"just off a wall", {{-95, 70, 0}}, {-95, 70, 0}, 1},
      {"on the avatar", {{50, 50, 0}, free_floor}, free_floor, 2},
      {"on a bot", {{-21, -18, 0}, free_floor}, free_floor, 2},
      {"within the gap of a fighter", {{50 + SpawnRules::kFighterGap - 1, 50, 0}, free_floor}, free_floor, 2},
      {"just beyond the gap", {{50 + SpawnRules::kFighterGap, 50, 0}}, {50 + SpawnRules::kFighterGap, 50, 0}, 1},
      {"wall, then fighter, then free", {{-100, 50, 0}, {-20, -20, 0}, free_floor}, free_floor, 3},
  };
  for (const Case& c : cases) {
    size_t used = 0;
    const Vec3 at = choose(c.draws, used);
    EXPECT_EQ(at, c.expected) << c.what;
    EXPECT_EQ(used, c.used) << c.what;
  }
}

TEST_F(SpawnPointTest, WithNoFreeDrawAFreeGridPointOrElseTheBestPointSeenIsTaken) {
  // Every draw is refused: walls, or within the gap of the avatar at 1 to 6 units.
  std::deque<Vec3> draws;
  for (int i = 0; i < SpawnRules::kTries; ++i)
    draws.push_back(i % 3 == 0 ? Vec3{-100, 60, 0} : Vec3{50 + static_cast<float>(i % 7), 50, 0});
  size_t used = 0;
  const Vec3 at = choose(draws, used);
  EXPECT_EQ(used, static_cast<size_t>(SpawnRules::kTries)) << "the draws are bounded";
  const SpawnArea area(e);
  EXPECT_EQ(area.blocked(at), SpawnBlock::none) << at.x << "," << at.y;
  // A square with no free point (a bot in the middle of it): the point seen farthest from any
  // fighter, off the walls; the draw 6 from the avatar beats the grid's corners 5.7 from the bot.
  other->transform().set_position({0, 0, 0});
  EXPECT_EQ(choose(draws, used, 4), (Vec3{56, 50, 0}));
  // Every draw in a wall: the grid still gives a point off the walls.
  EXPECT_EQ(choose({}, used, 4), (Vec3{-4, -4, 0}));
}

// The game scene with a wall over most of the floor and bots that stay where they are made: the
// avatar and every bot the spawner adds stand on the free strip, apart from each other.
TEST(Spawns, TheAvatarAndTheBotsAppearOnFreeFloorApartFromEachOther) {
  for (uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine e(arena_config(PlatformKind::desktop, seed));
    set_up_engine(e);
    json still = e.content().read_json("templates/AI001.json");
    for (json& c : still["components"])
      if (c["type"] == "AI_Control") c["player_speed"] = 0;
    e.content().put_template("AI001", still);
    json scene = e.content().read_json("scenes/room_game.json");
    scene["objects"].push_back(wall("Slab", {-40, 0, 0}, 300, 420));  // x -190..110 of the floor
    e.content().put_scene("room_game", scene);
    ASSERT_TRUE(e.load_scene_now("room_game"));
    e.frame();
    const auto* me = UI_Hero::In(e) ? UI_Hero::In(e)->player.get() : nullptr;
    ASSERT_NE(me, nullptr) << "the avatar is made as the scene starts";
    EXPECT_FALSE(SpawnArea(e).in_wall(me->transform().position()));
    for (int i = 0; i < 60 * 13; ++i) e.frame();
    const auto fighters = e.find_with_tag("Player");
    ASSERT_GE(fighters.size(), 7u) << "the avatar and a bot every 2 s";
    const SpawnArea area(e);
    for (size_t i = 0; i < fighters.size(); ++i) {
      const Vec3 p = fighters[i]->transform().position();
      EXPECT_FALSE(area.in_wall(p)) << p.x << "," << p.y << " " << fighters[i]->name();
      for (size_t j = 0; j < i; ++j)
        EXPECT_GE(planar_distance(p, fighters[j]->transform().position()), SpawnRules::kFighterGap);
    }
  }
}

}  // namespace
}  // namespace rf::test
