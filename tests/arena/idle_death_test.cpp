// An idle player (no input at all) in the shipped game scene, offline, whose script presses the end
// panel's button when it shows and then the fail panel's: for each of seeds 1 to 10, 300 s (level 3,
// whose clock is 300 s, so the match lasts the whole run), every death is followed by the fail panel
// within 5 s, the bots keep their heroes across the death, and a run with a death goes back through
// "room_loading" instead of waiting out the clock.
#include "app/ui_script.h"
#include "arena/GameWin.h"
#include "arena/UI_Hero.h"
#include "arena_fixture.h"

namespace rf::test {
namespace {

constexpr const char* kScript =
    "await HUD/PanelEnd 300\n"
    "click HUD/PanelEnd/BtnGiveUp\n"
    "await Outcome/FailPanel 5\n"
    "click Outcome/FailPanel/BtnFail\n";

size_t bots_heroes(Engine& e) {
  size_t n = 0;
  e.for_each_behaviour([&](Behaviour& b) {
    if (const auto* bot = dynamic_cast<const AI_Control*>(&b); bot && !b.object().marked_for_destroy())
      n += bot->hero_count();
  });
  return n;
}

struct Death {
  double unscaled_at = 0;       // when the avatar went
  size_t heroes_before = 0;     // the bots' heroes at the end of the frame before
  size_t heroes_after = 0;      // and at the end of the death's frame, once its objects are gone
  std::optional<double> fail_after;  // unscaled seconds from the death to the fail panel
  int time_left_at_fail = -1;
  bool reported = false;        // the match's avatar_died_at was set
};

struct IdleRun {
  std::optional<Death> death;
  std::vector<std::string> scenes;
  std::vector<std::string> script_errors;
};

IdleRun idle_run(uint64_t seed) {
  IdleRun run;
  Engine e(arena_config(PlatformKind::desktop, seed));
  set_up_engine(e);
  EXPECT_TRUE(e.prefs().set_int("level", 3));
  EXPECT_TRUE(e.load_scene_now("room_game"));
  run.scenes.push_back(e.scene_name());
  app::UiScript script(app::parse_script(kScript).commands, {});
  bool had_avatar = false;
  size_t heroes = 0;
  // The script may open the fail panel and press its button between two frames, so the panel is
  // looked for after the script as well as after the frame.
  const auto look_for_fail_panel = [&] {
    const GameWin* g = GameWin::registered(e);
    if (run.death && !run.death->fail_after && g && g->failFlag) {
      run.death->fail_after = e.clock().unscaled_time() - run.death->unscaled_at;
      run.death->time_left_at_fail = g->levelTime;
    }
  };
  // A late death still gets its way back to the lobby (the loading screen waits 5 s).
  const auto running = [&] {
    const double t = e.clock().unscaled_time();
    return t < 300 || (run.death && e.scene_name() != "room_name" && t < run.death->unscaled_at + 30);
  };
  while (running()) {
    script.run_due(e, run.script_errors);
    look_for_fail_panel();
    e.frame();
    if (e.scene_name() != run.scenes.back()) run.scenes.push_back(e.scene_name());
    if (e.scene_name() != "room_game") continue;
    const UI_Hero* hud = UI_Hero::In(e);
    const bool has_avatar = hud && hud->player.get();
    const size_t now = bots_heroes(e);
    if (had_avatar && !has_avatar && !run.death) {
      run.death = Death{.unscaled_at = e.clock().unscaled_time(), .heroes_before = heroes, .heroes_after = now};
      if (const GameWin* g = GameWin::registered(e)) run.death->reported = g->avatar_died_at().has_value();
    }
    look_for_fail_panel();
    had_avatar = had_avatar || has_avatar;
    heroes = now;
  }
  return run;
}

// What one seed's run must show: either the clock ended the level with no death, or the death
// led to the fail panel and back to the lobby while the bots kept their heroes.
void check_run(const IdleRun& run) {
  if (!run.death) {
    EXPECT_EQ(run.scenes, (std::vector<std::string>{"room_game"})) << "no death: the clock ends the level";
    return;
  }
  const Death& d = *run.death;
  EXPECT_TRUE(d.reported) << "the report's avatar_died_at";
  ASSERT_TRUE(d.fail_after.has_value()) << "no fail panel after the death";
  EXPECT_LE(*d.fail_after, 5.0);
  EXPECT_GT(d.time_left_at_fail, 0) << "the fail panel came from the death, not from the clock";
  // A death destroys the dying player's own units only; a bot or two may lose one in that frame.
  EXPECT_GE(d.heroes_after * 10, d.heroes_before * 9)
      << "bots' heroes " << d.heroes_before << " before the death, " << d.heroes_after << " after";
  EXPECT_EQ(run.scenes, (std::vector<std::string>{"room_game", "room_loading", "room_name"}))
      << "the fail panel's button leads back to the lobby";
  EXPECT_TRUE(run.script_errors.empty()) << run.script_errors.front();
}

constexpr uint64_t kFirstSeed = 1, kLastSeed = 10;

// One test per seed, so the ten runs (each up to 300 s of play) spread over the test jobs.
class IdlePlayerSeed : public ::testing::TestWithParam<uint64_t> {};

TEST_P(IdlePlayerSeed, EveryDeathLeadsToTheFailPanelAndBackWhileTheBotsKeepTheirHeroes) {
  check_run(idle_run(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(IdlePlayer, IdlePlayerSeed, ::testing::Range(kFirstSeed, kLastSeed + 1),
                         [](const ::testing::TestParamInfo<uint64_t>& i) { return "seed" + std::to_string(i.param); });

// The per-seed checks mean little if nobody dies: at least two of the same seeds must end in a
// death. A run with a death ends soon after it, so this stops at the second.
TEST(IdlePlayer, AtLeastTwoOfTheSeedsEndInADeath) {
  int deaths = 0;
  for (uint64_t seed = kFirstSeed; seed <= kLastSeed && deaths < 2; ++seed)
    if (idle_run(seed).death) ++deaths;
  EXPECT_GE(deaths, 2) << "too few idle players died for the per-seed checks to mean much";
}

}  // namespace
}  // namespace rf::test
