// The game scene offline, driven by the autopilot through the normal input paths.
#include "app/autopilot.h"
#include "arena/GameWin.h"
#include "arena/UI_Hint.h"
#include "arena/arena_report.h"
#include "data/pref_keys.h"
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

// A person new to the game can win level 0 without the test mode: the newcomer pilot, which sees only
// what the screen shows, builds the cheapest shooters and fights what comes, wins most of seeds 1 to
// 10 on a fresh profile. Each seed runs to its outcome (at most level 0's 120 s); the hints come up
// on the way, and the ones it read are in the profile afterwards.
TEST(OfflineMatch, ANewcomerWinsLevelZeroOnAFreshProfile) {
  int wins = 0;
  std::string figures;
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine e(arena_config(PlatformKind::desktop, seed));
    set_up_engine(e);
    e.random().range(100, 1000);  // as the executable names the player, so the seeds play alike
    ASSERT_TRUE(e.load_scene_now("room_game"));
    app::Autopilot pilot(seed, {.newcomer = true});
    const GameWin* game = nullptr;
    for (int i = 0; i < 60 * 125 && !(game && (game->winFlag || game->failFlag)); ++i) {
      pilot.before_frame(e);
      e.frame();
      game = GameWin::registered(e);
    }
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->winFlag || game->failFlag) << "the level did not end";
    EXPECT_EQ(e.prefs().get_int(pref::kTest), 0);
    const UI_Hint* hints = UI_Hint::In(e);
    ASSERT_NE(hints, nullptr);
    std::string shown;
    for (const std::string& id : hints->shown()) shown += " " + id;
    EXPECT_FALSE(hints->shown().empty());
    EXPECT_NE(e.prefs().get_int(pref::kHints), 0);
    wins += game->winFlag ? 1 : 0;
    figures += "\n  seed " + std::to_string(seed) + (game->winFlag ? ": won, " : ": lost, ") +
               std::to_string(game->timeLimit[0] - game->levelTime) + " s, hints" + shown;
  }
  std::printf("newcomer on level 0:%s\n", figures.c_str());
  EXPECT_GE(wins, 6) << figures;
}

}  // namespace
}  // namespace rf::test
