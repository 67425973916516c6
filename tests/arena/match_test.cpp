// The game scene offline, driven by the autopilot through the normal input paths.
#include "app/autopilot.h"
#include "arena/GameWin.h"
#include "arena/arena_report.h"
#include "arena_fixture.h"

namespace rf::test {
namespace {

using nlohmann::json;

// Runs "room_game" offline for `seconds` with the autopilot and returns the arena report.
json play_offline(uint64_t seed, double seconds) {
  Engine e(arena_config(PlatformKind::desktop, seed));
  set_up_engine(e);
  EXPECT_TRUE(e.load_scene_now("room_game"));
  app::Autopilot pilot(seed);
  const int frames = static_cast<int>(seconds * 60);
  for (int i = 0; i < frames; ++i) {
    pilot.before_frame(e);
    e.frame();
  }
  json report;
  add_arena_report(e, report);
  return report;
}

TEST(OfflineMatch, TheAutopilotCollectsBoxesInTheArena) {
  const json r = play_offline(3, 30);
  ASSERT_TRUE(r["local"].is_object()) << r.dump();
  EXPECT_GT(r["local"]["score"].get<int>(), 0) << r.dump();
  EXPECT_GE(r["boxes"].get<int>(), 100);
  EXPECT_LE(std::abs(r["local"]["x"].get<float>()), 200);
  EXPECT_LE(std::abs(r["local"]["y"].get<float>()), 200);
  ASSERT_EQ(r["avatars"].size(), 1u);
  EXPECT_TRUE(r["avatars"][0]["local"].get<bool>());
}

TEST(OfflineMatch, OneSeedPlaysTheSameMatch) {
  const json a = play_offline(11, 12);
  const json b = play_offline(11, 12);
  EXPECT_EQ(a.dump(), b.dump());
}

// On a fresh profile the autopilot shoots down a bot before level 0's time runs out, and the level
// is won by that kill (the controller counts it, the win panel opens), for several seeds.
TEST(OfflineMatch, TheAutopilotWinsLevelZeroInTime) {
  for (uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine e(arena_config(PlatformKind::desktop, seed));
    set_up_engine(e);
    ASSERT_TRUE(e.load_scene_now("room_game"));
    app::Autopilot pilot(seed);
    const GameWin* game = nullptr;
    for (int i = 0; i < 60 * 125 && !(game && (game->winFlag || game->failFlag)); ++i) {
      pilot.before_frame(e);
      e.frame();
      game = GameWin::registered(e);
    }
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->winFlag) << "killed " << game->player_killed << ", " << game->levelTime << " s left";
    EXPECT_FALSE(game->failFlag);
    EXPECT_GE(game->player_killed, 1);
    EXPECT_GT(game->levelTime, 0);
  }
}

}  // namespace
}  // namespace rf::test
