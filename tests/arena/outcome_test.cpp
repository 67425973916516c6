// The match outcome: the level ladder, the win and fail panels through their buttons, gold and
// level, the interstitial requests, and the controller that is always there to count kills on.
#include "app/autopilot.h"
#include "arena/Control_Map.h"
#include "arena/GameOver.h"
#include "arena/GameWin.h"
#include "arena/ScrAmm.h"
#include "arena/Table.h"
#include "arena/UI_Hero.h"
#include "arena/arena_report.h"
#include "arena_fixture.h"
#include "data/AdPrompts.h"
#include "platform/engine/camera.h"
#include "platform/engine/quit_request.h"
#include "platform/engine/ui_controls.h"

namespace rf::test {
namespace {

// Counts interstitial requests and leaves the reward dialog to the base class, since no outcome
// test asks for a reward.
struct CountingAds : AdPrompts {
  int interstitials = 0;
  void ADShowChaPing() override { ++interstitials; }
};

// The shipped game scene, offline, with a counting ad controller and a given profile.
class Outcome : public ::testing::Test {
 protected:
  Outcome() { renew(); }

  void renew() {
    engine = std::make_unique<Engine>(arena_config());
    set_up_engine(*engine);
    ads->interstitials = 0;
  }
  Engine& e() { return *engine; }

  void open_game(int level, int gold) {
    EXPECT_TRUE(e().prefs().set_int("level", level));
    EXPECT_TRUE(e().prefs().set_int("gold", gold));
    e().singletons().set<AdPrompts>(ads);
    ASSERT_TRUE(e().load_scene_now("room_game"));
    // No bots: these cases are about the clock and the kill count, not about the avatar surviving.
    e().for_each_behaviour([](Behaviour& b) {
      if (auto* map = dynamic_cast<Control_Map*>(&b)) map->maxAI_Offline = 0;
    });
    e().frame();
    game = GameWin::registered(e());
    ASSERT_NE(game, nullptr);
  }
  TextLabel* label(const char* path) { return e().find(path)->get<TextLabel>(); }
  bool shown(const char* path) { return e().find(path)->active(); }
  bool click(const char* path) { return e().find(path)->get<Button>()->click(); }
  // Frames until `done` holds, at most `limit`; fails the test when it never does.
  template <class F>
  void run_until(F done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) e().frame();
    ASSERT_TRUE(done());
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e().frame();
  }

  Player_Control* avatar() { return UI_Hero::In(e())->player.get(); }
  // A bullet with nobody to credit ends the local avatar; true once it is gone.
  bool kill_avatar() {
    Player_Control* p = nullptr;
    run_until([&] { return (p = avatar()) != nullptr; }, 60 * 5);
    if (!p) return false;
    p->player_hp = 1;
    SceneObject* bullet = e().spawn("Amm/Rifle", p->transform().position());
    bullet->get<ScrAmm>()->atk = 1000;
    run_until([&] { return avatar() == nullptr; }, 10);
    return avatar() == nullptr;
  }
  nlohmann::json match_report() {
    nlohmann::json r;
    add_outcome_report(e(), r);
    return r["match"];
  }

  std::shared_ptr<CountingAds> ads = std::make_shared<CountingAds>();  // shared with the engines
  std::unique_ptr<Engine> engine;
  GameWin* game = nullptr;
};

struct LevelCase {
  int level, target, reward, limit, next_level;
};

TEST_F(Outcome, EachLevelWinsOnItsTargetPaysItsRewardAndStopsAtTheLastLevel) {
  const LevelCase cases[] = {
      {0, 1, 300, 120, 1}, {1, 2, 500, 180, 2}, {6, 7, 1800, 480, 7},
      {7, 8, 2400, 540, 8}, {8, 9, 2700, 600, 9}, {9, 10, 3000, 660, 9},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    renew();  // each case on its own engine and profile
    open_game(c.level, 50);
    EXPECT_EQ(game->GameTarget, c.target);
    EXPECT_EQ(game->levelTime, c.limit);
    EXPECT_EQ(label("Outcome/TimeText")->text, "剩余时间: " + std::to_string(c.limit) + " 秒");
    for (int k = 0; k < c.target - 1; ++k) game->count_kill();
    e().frame();
    EXPECT_FALSE(shown("Outcome/WinPanel")) << "one kill short";
    EXPECT_EQ(label("Outcome/TargetText")->text,
              "击败对手: " + std::to_string(c.target - 1) + "/" + std::to_string(c.target));
    game->count_kill();
    e().frame();
    EXPECT_TRUE(shown("Outcome/WinPanel"));
    EXPECT_FALSE(shown("Outcome/FailPanel"));
    EXPECT_EQ(label("Outcome/WinPanel/RewardText")->text,
              "击败" + std::to_string(c.target) + "名对手\n获得" + std::to_string(c.reward) + "G 奖励");
    EXPECT_EQ(e().clock().time_scale(), 0);
    EXPECT_EQ(ads->interstitials, 1);
    EXPECT_TRUE(e().log().contains("游戏胜利"));
    ASSERT_TRUE(click("Outcome/WinPanel/BtnWin"));
    EXPECT_TRUE(click("Outcome/WinPanel/BtnWin"));  // a second press in the same frame pays nothing more
    EXPECT_EQ(e().prefs().get_int("gold"), 50 + c.reward);
    EXPECT_EQ(e().prefs().get_int("level"), c.next_level);
    EXPECT_EQ(e().clock().time_scale(), 1);
    e().frame();
    EXPECT_EQ(e().scene_name(), "room_loading");
    EXPECT_EQ(GameWin::registered(e()), nullptr) << "the controller goes with its scene";
  }
}

// The kill path end to end in the shipped scene: the avatar fires through its input, its gun hero's
// bullets bring down a bot, and the level counts the kill and is won; a bot's heroes' kill is not counted.
TEST_F(Outcome, ABotShotDownByTheAvatarsHeroesWinsTheLevel) {
  // The same shot is played twice with a different owner of the hero, so the kill count can differ
  // only because of who owns the shooter.
  for (bool by_avatar : {false, true}) {
    SCOPED_TRACE(by_avatar ? "the avatar's hero" : "another bot's hero");
    renew();
    open_game(0, 0);
    auto* rc = e().module<room::RoomClient>();
    const Player_Control* avatar = nullptr;
    run_until([&] { return (avatar = UI_Hero::In(e())->player.get()) != nullptr; }, 60 * 5);
    // Speed 0 keeps the bot on the spot where it is placed, so the line of fire holds for the
    // whole test.
    auto still_bot = [&](Vec3 at, const char* name) {
      auto* b = rc->instantiate_room_object("AI001", at, Quat::identity(), 0, {name})->get<AI_Control>();
      b->player_speed = 0;
      b->player_box = 0;  // builds nothing
      return b;
    };
    const Vec3 here = avatar->transform().position();
    AI_Control* rival = by_avatar ? nullptr : still_bot(here + Vec3{40, 0, 0}, "敌人2");
    // The two branches have different types with a common base, and the conditional operator needs
    // one of them cast to that base to compile.
    const Collector& shooter = by_avatar ? static_cast<const Collector&>(*avatar) : *rival;
    // The first hero stands on ring place 0, 4 units above its owner: the victim sits on its line of fire.
    AI_Control* victim = still_bot(shooter.transform().position() + Vec3{0, 14, 0}, "敌人1");
    victim->player_hp = 10;  // two rifle bullets
    // The bot is destroyed during the loop, so its end is read from this reference; the plain
    // pointer must not be used after that.
    const ObjectRef victim_ref = victim->object().ref();
    // The starting position far outside the arena does not matter, as the hero takes its place on
    // its owner's ring. The owner is named by the view id in the data. From 4 units above the
    // shooter, the victim at 14 is 10 units away.
    rc->instantiate("Hero/Rifleman", {500, 500, 0}, Quat::identity(), 0, {shooter.view()->id()});
    Input& in = e().input();
    for (int i = 0; i < 60 * 3 && victim_ref; ++i) {
      if (by_avatar) {
        // The aim is set again for each frame, since the bot's place on the screen depends on
        // where the camera is by then.
        in.set_mouse_position(e().main_camera()->world_to_screen(victim->transform().position()));
        in.set_button("Fire1", true);
      } else {
        rival->lock_tranform = victim_ref;
      }
      e().frame();
    }
    in.set_button("Fire1", false);
    EXPECT_FALSE(victim_ref) << "the bot fell to the rifle";
    // The controller compares the count with the target in its own frame step, so one more frame
    // passes before the panel is read.
    e().frame();
    EXPECT_EQ(game->player_killed, by_avatar ? 1 : 0);
    EXPECT_EQ(shown("Outcome/WinPanel"), by_avatar);
  }
}

TEST_F(Outcome, TimeRunningOutFailsAndFailLeavesGoldAndLevelAlone) {
  open_game(3, 1234);
  EXPECT_EQ(game->levelTime, 300);
  // A tick needs a full second in the accumulator, whose remainder is dropped at each tick.
  run_until([&] { return game->levelTime == 1; }, 61 * 300);
  EXPECT_FALSE(shown("Outcome/FailPanel"));
  run_until([&] { return shown("Outcome/FailPanel"); }, 61);
  ASSERT_TRUE(shown("Outcome/FailPanel"));
  EXPECT_EQ(label("Outcome/TimeText")->text, "剩余时间: 0 秒");
  EXPECT_EQ(game->levelTime, 0);
  EXPECT_EQ(e().clock().time_scale(), 0);
  EXPECT_EQ(ads->interstitials, 1);
  EXPECT_TRUE(e().log().contains("游戏失败"));
  frames(600);  // paused: no further countdown, no second panel or ad
  EXPECT_EQ(game->levelTime, 0);
  EXPECT_EQ(ads->interstitials, 1);
  game->count_kill();
  game->count_kill();
  game->count_kill();
  game->count_kill();
  e().frame();
  EXPECT_FALSE(shown("Outcome/WinPanel")) << "a lost level stays lost";
  ASSERT_TRUE(click("Outcome/FailPanel/BtnFail"));
  EXPECT_EQ(e().clock().time_scale(), 1);
  EXPECT_TRUE(e().log().contains("切换场景"));
  e().frame();
  EXPECT_EQ(e().scene_name(), "room_loading");
  EXPECT_EQ(e().prefs().get_int("gold"), 1234);
  EXPECT_EQ(e().prefs().get_int("level"), 3);
}

// After the avatar dies the end panel offers a way on: its button ends the level as a loss at once,
// through the fail panel, its ad and `Fail`, which pay and advance exactly what a loss on time does.
TEST_F(Outcome, TheEndPanelsButtonLosesTheLevelAtOnceLikeALossOnTime) {
  struct Case {
    const char* name;
    bool die;
    const char* reason;  // the fail panel's text
  };
  const Case cases[] = {{"time runs out", false, "时间到"}, {"the avatar died and the player gave up", true, "你被击败了"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renew();
    open_game(3, 1234);
    if (c.die) {
      frames(60 * 10);
      ASSERT_TRUE(kill_avatar());
      ASSERT_TRUE(shown("HUD/PanelEnd"));
      EXPECT_FALSE(shown("Outcome/FailPanel")) << "the panel waits for its button";
      EXPECT_EQ(ads->interstitials, 1) << "the end panel's own ad";
      EXPECT_NEAR(match_report()["avatar_died_at"].get<double>(), 10, 0.2);
      EXPECT_TRUE(match_report()["ended_at"].is_null());
      ASSERT_TRUE(click("HUD/PanelEnd/BtnGiveUp"));
      EXPECT_GT(game->levelTime, 280) << "the clock was not waited out";
      EXPECT_FALSE(shown("HUD/PanelEnd")) << "the fail panel replaces it";
      EXPECT_EQ(ads->interstitials, 2);
      EXPECT_NEAR(match_report()["ended_at"].get<double>(), 10, 0.2);
    } else {
      run_until([&] { return shown("Outcome/FailPanel"); }, 61 * 300);
      EXPECT_EQ(ads->interstitials, 1);
      EXPECT_TRUE(match_report()["avatar_died_at"].is_null());
    }
    ASSERT_TRUE(shown("Outcome/FailPanel"));
    EXPECT_TRUE(game->failFlag);
    EXPECT_EQ(label("Outcome/FailPanel/Text")->text, c.reason);
    EXPECT_EQ(e().clock().time_scale(), 0);
    EXPECT_TRUE(e().log().contains("游戏失败"));
    const int left = game->levelTime;
    frames(120);
    EXPECT_EQ(game->levelTime, left) << "paused under the panel";
    ASSERT_TRUE(click("Outcome/FailPanel/BtnFail"));
    e().frame();
    EXPECT_EQ(e().scene_name(), "room_loading");
    EXPECT_EQ(e().prefs().get_int("gold"), 1234);
    EXPECT_EQ(e().prefs().get_int("level"), 3);
  }
}

// Once the match is decided the end panel has nothing to do: its button is refused, and a death
// after a win leaves the win panel alone.
TEST_F(Outcome, AfterAResultTheEndPanelsButtonDoesNothing) {
  open_game(0, 0);
  frames(5);
  game->count_kill();
  e().frame();
  ASSERT_TRUE(shown("Outcome/WinPanel"));
  e().clock().set_time_scale(1);  // let the bullet fly under the panel
  ASSERT_TRUE(kill_avatar());
  EXPECT_FALSE(shown("HUD/PanelEnd")) << "the win panel stays the only panel";
  game->Btn_GiveUp();
  EXPECT_FALSE(game->failFlag);
  EXPECT_FALSE(shown("Outcome/FailPanel"));
  EXPECT_TRUE(match_report()["avatar_died_at"].is_number());
}

// Leaving through the exit button ends the match's clock: however little time is left, no result
// panel opens and pauses the game, the lobby follows two seconds later, and the result panels'
// buttons pay nothing after it.
TEST_F(Outcome, LeavingEndsTheClockSoTheLobbyAlwaysFollows) {
  struct Case {
    const char* name;
    bool win_first;  // the win panel is up when the exit is pressed, and its button pressed after it
    bool fail_first;
  };
  const Case cases[] = {{"one second left", false, false},
                        {"the win panel is up", true, false},
                        {"the fail panel is up", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renew();
    open_game(0, 100);
    run_until([&] { return game->levelTime == 1; }, 61 * 120);
    if (c.win_first) {
      game->count_kill();
      e().frame();
      ASSERT_TRUE(shown("Outcome/WinPanel"));
    }
    if (c.fail_first) run_until([&] { return shown("Outcome/FailPanel"); }, 61);
    UI_Hero::In(e())->txt_score->text = "50";
    ASSERT_TRUE(click("BtnExit"));
    EXPECT_EQ(e().clock().time_scale(), 1);
    if (c.win_first) click("Outcome/WinPanel/BtnWin");
    if (c.fail_first) click("Outcome/FailPanel/BtnFail");
    EXPECT_TRUE(match_report()["left"].get<bool>());
    EXPECT_EQ(e().prefs().get_int("gold"), 105) << "the exit award only";
    EXPECT_EQ(e().prefs().get_int("level"), 0);
    bool fail_opened = false;
    for (int i = 0; i < 60 * 3 && e().scene_name() == "room_game"; ++i) {
      fail_opened = fail_opened || (!c.fail_first && shown("Outcome/FailPanel"));
      e().frame();
    }
    EXPECT_FALSE(fail_opened);
    EXPECT_EQ(e().scene_name(), "room_name");
  }
}

// The scoreboard is rebuilt every 3 s and stands still under a result panel, so it is rebuilt once
// more when the match is decided: at a win it shows the score the HUD shows.
TEST_F(Outcome, AtAWinTheScoreboardShowsTheScoreTheHudShows) {
  open_game(0, 0);
  frames(60 * 4);  // the board's last pass was at 3 s
  ASSERT_NE(avatar(), nullptr);
  avatar()->player_score = 132;
  e().frame();
  game->count_kill();
  e().frame();
  ASSERT_TRUE(shown("Outcome/WinPanel"));
  const std::string hud = UI_Hero::In(e())->txt_score->text;
  EXPECT_EQ(hud, "132");
  const std::vector<std::string> rows = e().find("Scoreboard")->get<Table>()->row_texts();
  const auto own = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind(" ", 0) == 0; });
  ASSERT_NE(own, rows.end());
  EXPECT_EQ(own->substr(own->rfind(" - ") + 3), hud);
}

// Escape in a match asks before quitting: the panel opens, the keys or its buttons answer it, and
// only "quit" asks the application to end. Outside the match Escape quits at once (no guard).
TEST_F(Outcome, EscapeInAMatchAsksBeforeQuitting) {
  struct Case {
    const char* answer;  // a key name, or a button of the panel
    bool quits;
    bool still_asking;
  };
  // Return is not an answer: it also closes the hints, and must never end the game by chance.
  const Case cases[] = {{"Y", true, false},      {"BtnQuit", true, false}, {"Escape", false, false},
                        {"N", false, false},     {"BtnStay", false, false}, {"Return", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    renew();
    open_game(0, 0);
    EXPECT_TRUE(quit_guarded(e()));
    EXPECT_FALSE(shown("QuitConfirm/Panel"));
    e().input().tap_key(KeyCode::Escape);
    e().frame();
    ASSERT_TRUE(shown("QuitConfirm/Panel"));
    EXPECT_EQ(e().clock().time_scale(), 1) << "the match runs on under the question";
    if (std::string(c.answer).rfind("Btn", 0) == 0) {
      ASSERT_TRUE(click((std::string("QuitConfirm/Panel/") + c.answer).c_str()));
    } else {
      e().input().tap_key(*key_from_name(c.answer));
      e().frame();
    }
    EXPECT_EQ(quit_requested(e()), c.quits);
    EXPECT_EQ(shown("QuitConfirm/Panel"), c.quits || c.still_asking);
  }
  ASSERT_TRUE(e().load_scene_now("room_name"));
  EXPECT_FALSE(quit_guarded(e())) << "the lobby quits on Escape at once";
}

TEST_F(Outcome, AWinInTheLastSecondDoesNotOpenTheFailPanelToo) {
  open_game(0, 0);
  run_until([&] { return game->levelTime == 1; }, 61 * 120);
  // Up to the frame whose tick takes the time to 0.
  run_until([&] { return game->timer + e().clock().delta() >= 1; }, 61);
  game->count_kill();
  e().frame();
  EXPECT_TRUE(shown("Outcome/WinPanel"));
  EXPECT_FALSE(shown("Outcome/FailPanel"));
  EXPECT_EQ(ads->interstitials, 1);
}

TEST_F(Outcome, AFreshProfileStartsAtLevelZeroAndADamagedLevelIsHeldInRange) {
  ASSERT_TRUE(e().load_scene_now("room_game"));
  EXPECT_TRUE(e().prefs().has_key("level"));
  EXPECT_EQ(e().prefs().get_int("level"), 0);
  for (int stored : {-4, 57}) {
    EXPECT_TRUE(e().prefs().set_int("level", stored));
    ASSERT_TRUE(e().load_scene_now("room_game"));
    e().frame();
    const int held = stored < 0 ? 0 : 9;
    EXPECT_EQ(GameWin::registered(e())->GameTarget, held + 1);
  }
}

TEST_F(Outcome, InstanceWithoutAControllerIsUsableAndNeverCountsDown) {
  e().content().put_scene("empty", nlohmann::json::parse(R"({"objects": []})"));
  ASSERT_TRUE(e().load_scene_now("empty"));
  EXPECT_EQ(GameWin::registered(e()), nullptr);
  GameWin* g = GameWin::Instance(e());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GameWin::Instance(e()), g);
  EXPECT_EQ(g->player_killed, 0);
  g->count_kill();
  // Kills can be counted through the method or added to the field; both reach the same counter, 1
  // + 2 = 3.
  g->player_killed += 2;
  EXPECT_EQ(GameWin::Instance(e())->player_killed, 3);
  EXPECT_EQ(g->winReward[7], 2400);
  // 200 seconds are well past level 0's limit of 120, so a controller that did count down would
  // have failed the level and paused the clock.
  for (int i = 0; i < 60 * 200; ++i) e().frame();
  EXPECT_EQ(e().clock().time_scale(), 1) << "a detached controller opens no panel and pauses nothing";
  ASSERT_TRUE(e().load_scene_now("empty"));
  EXPECT_EQ(GameWin::registered(e()), nullptr);
  EXPECT_EQ(GameWin::Instance(e())->player_killed, 0) << "a new scene gets a new controller";
}

TEST_F(Outcome, TheGameOverPanelAsksForAnInterstitialEachTimeItIsShown) {
  open_game(0, 0);
  SceneObject* panel = e().find("HUD/PanelEnd");
  ASSERT_NE(panel->get<GameOver>(), nullptr);
  EXPECT_EQ(ads->interstitials, 0);
  panel->set_active(true);
  panel->set_active(false);
  panel->set_active(true);
  EXPECT_EQ(ads->interstitials, 2);
  EXPECT_TRUE(e().log().contains("游戏结束"));
}

TEST_F(Outcome, WithoutAnAdControllerTheOutcomeStillWorks) {
  EXPECT_TRUE(e().prefs().set_int("level", 0));
  ASSERT_TRUE(e().load_scene_now("room_game"));
  e().frame();
  GameWin::Instance(e())->count_kill();
  e().frame();
  EXPECT_TRUE(shown("Outcome/WinPanel"));
  EXPECT_TRUE(click("Outcome/WinPanel/BtnWin"));
  e().frame();
  EXPECT_EQ(e().scene_name(), "room_loading");
}

TEST_F(Outcome, TheAutopilotAnswersBothPanelsThroughTheirButtons) {
  app::AutopilotSettings quick;
  quick.answer_seconds = 0.5f;
  for (bool win : {true, false}) {
    SCOPED_TRACE(win ? "win" : "fail");
    renew();
    open_game(0, 10);
    app::Autopilot pilot(5, quick);
    if (win) game->count_kill();
    const char* panel = win ? "Outcome/WinPanel" : "Outcome/FailPanel";
    // The bound lets the 120 seconds of level 0 run out at 61 frames per tick, with one second to
    // spare, for the case that waits for the failure.
    for (int i = 0; i < 61 * 121 && !shown(panel); ++i) {
      pilot.before_frame(e());
      e().frame();
    }
    ASSERT_TRUE(shown(panel));
    // Half a second is about 30 frames: after 20 the panel must still be open, and by 40 in all
    // the autopilot must have pressed its button.
    for (int i = 0; i < 20; ++i) {
      pilot.before_frame(e());
      e().frame();
    }
    EXPECT_EQ(e().scene_name(), "room_game") << "the panel stays up a moment";
    for (int i = 0; i < 20 && e().scene_name() == "room_game"; ++i) {
      pilot.before_frame(e());
      e().frame();
    }
    EXPECT_EQ(e().scene_name(), "room_loading");
    // Winning level 0 adds 300 to the 10 gold stored at the start; failing leaves both gold and
    // level as they were.
    EXPECT_EQ(e().prefs().get_int("gold"), win ? 310 : 10);
    EXPECT_EQ(e().prefs().get_int("level"), win ? 1 : 0);
  }
}

TEST_F(Outcome, TheReportShowsTheMatchTheScoreboardAndTheTimeScale) {
  open_game(2, 0);
  run_until([&] { return game->levelTime == 235; }, 61 * 5);
  nlohmann::json r;
  add_outcome_report(e(), r);
  EXPECT_EQ(r["match"], nlohmann::json::parse(
                            R"({"level": 2, "target": 3, "killed": 0, "time_left": 235, "won": false, "failed": false,
                                "left": false, "avatar_died_at": null, "ended_at": null})"));
  EXPECT_EQ(r["time_scale"], 1.0);
  ASSERT_TRUE(r["scoreboard"].is_array());
  EXPECT_EQ(r["scoreboard"].size(), 10u);
  EXPECT_EQ(r["scoreboard"][0].get<std::string>().substr(0, 1), " ") << "the local player leads on a tie";
  for (int k = 0; k < 3; ++k) game->count_kill();
  e().frame();
  add_outcome_report(e(), r);
  EXPECT_TRUE(r["match"]["won"].get<bool>());
  EXPECT_NEAR(r["match"]["ended_at"].get<double>(), 5, 0.1);
  EXPECT_TRUE(r["match"]["avatar_died_at"].is_null());
  EXPECT_EQ(r["time_scale"], 0.0);
}

}  // namespace
}  // namespace rf::test
