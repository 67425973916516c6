// The turn controller: when the roll is offered, the roll itself, the result phase, the walk.
#include "dice_fixture.h"
#include "app/autopilot.h"
#include "dice/dice_report.h"
#include "dice/status_caption.h"

#include <algorithm>

namespace rf::test {
namespace {

// Takes the dice game's turn through its phases: kStart, kRoll, kRolled, kShow, kWalk and back to
// kStart. Tests either let time run from the start or write the status and its inputs by hand to
// enter a phase directly, then step frames and read the controller's fields, the panels and the
// turn records. Waits are chosen to end just before or just after an expected change. Two tests
// load the room_dice scene instead of a small board, one of them driven by the autopilot.
class Turn : public DiceTest {};

SceneObject* panel(Engine& e, const char* name) { return e.find(std::string("Canvas/") + name); }

TEST_F(Turn, TheFirstRollIsOfferedOnTheThirdStatusTick) {
  load(small_board(10, 0));
  EXPECT_EQ(game().status, Control_Game::kStart);
  EXPECT_EQ(game().time, 2);
  // The waits bracket the third one-second tick: 2.95 s is still too early, and 3.05 s in total is
  // late enough.
  seconds(2.95);
  EXPECT_FALSE(panel(e, "PanelRoll")->active());
  EXPECT_EQ(game().status, Control_Game::kStart);
  seconds(0.1);
  EXPECT_TRUE(panel(e, "PanelRoll")->active());
  EXPECT_EQ(game().status, Control_Game::kRoll);
}

TEST_F(Turn, ARollDropsThreeDiceTenUnitsAboveTheHitAtTheirOffsets) {
  load(small_board(10, 0));
  seconds(3.1);
  ASSERT_TRUE(panel(e, "PanelRoll")->active());
  ASSERT_TRUE(e.find("Canvas/PanelRoll/BtnRoll")->get<Button>()->click());
  const std::vector<SceneObject*> dice = e.find_with_tag("Dice");
  ASSERT_EQ(dice.size(), 3u);
  // The camera looks at the origin, where its centre ray meets the board's top.
  const float xs[] = {-3, -1, 1};
  for (size_t i = 0; i < 3; ++i) {
    const Vec3 p = dice[i]->transform().position();
    EXPECT_NEAR(p.x, xs[i], 1e-3f);
    // No frame has run since the click, so the dice still stand at their spawn height and have not
    // begun to fall.
    EXPECT_NEAR(p.y, 10, 1e-3f);
    EXPECT_NEAR(p.z, 0, 1e-3f);
  }
  EXPECT_EQ(game().status, Control_Game::kRolled);
  EXPECT_FALSE(panel(e, "PanelRoll")->active());
  // Settled after five seconds, read at the next tick: the pictures take the faces.
  seconds(6.1);
  ASSERT_EQ(game().status, Control_Game::kShow);
  EXPECT_TRUE(panel(e, "PanelShowDice")->active());
  // How the dice land is not fixed, so the faces are only bounded to 1..6 and then serve as the
  // expected values for the pictures and the sum label.
  const int faces[] = {game().dice1, game().dice2, game().dice3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(faces[i], 1);
    EXPECT_LE(faces[i], 6);
    EXPECT_EQ(picture(i + 1)->point, faces[i]);
  }
  EXPECT_EQ(e.find("Canvas/PanelShowDice/Label")->get<TextLabel>()->text, std::to_string(faces[0] + faces[1] + faces[2]));
  EXPECT_FLOAT_EQ(e.find("Canvas/PanelShowDice/Slider")->get<Slider>()->max_value, 3);
}

TEST_F(Turn, ARollWhoseRayMissesIsTakenBackAndOfferedAgain) {
  load(small_board(10, 0, /*board=*/false));
  seconds(3.1);
  game().Roll();
  // With no board the ray has nothing to hit and no dice are made, yet the status still moves to
  // kRolled; only the tick limit leads back out.
  EXPECT_EQ(e.count_with_tag("Dice"), 0u);
  EXPECT_EQ(game().status, Control_Game::kRolled);
  // Ticks come once a second, so the two waits bracket the limit: for n ticks, n - 0.5 s is too
  // early and n + 0.5 s is late enough.
  seconds(game().roll_give_up_ticks - 0.5);
  EXPECT_EQ(game().status, Control_Game::kRolled);
  seconds(1);
  EXPECT_EQ(game().status, Control_Game::kRoll);
  EXPECT_TRUE(panel(e, "PanelRoll")->active());
  EXPECT_EQ(game().rolls_given_up(), 1);
}

// The result phase entered by hand: pictures showing 1, 2, 3.
void enter_result(Engine& e, Control_Game& g) {
  // Status and countdown have to be set together, because the phase ends when time_dice_edit runs
  // out. The faces go into the pictures since the controller takes its dice values from them at
  // that moment.
  g.status = Control_Game::kShow;
  g.time_dice_edit = Control_Game::kShowSeconds;
  for (int i = 1; i <= 3; ++i)
    e.find("Canvas/PanelShowDice/Dice" + std::to_string(i))->get<UIImageDice>()->point = i;
  e.find("Canvas/PanelShowDice")->set_active(true);
}

TEST_F(Turn, AFaceChangedDuringTheCountdownCountsAndOneChangedAfterDoesNot) {
  load(small_board(20, 0));
  seconds(1.5);
  enter_result(e, game());
  seconds(2);
  picture(3)->btn_Dice();  // 3 -> 4
  EXPECT_EQ(game().status, Control_Game::kShow);
  seconds(1.1);
  EXPECT_EQ(game().status, Control_Game::kWalk);
  EXPECT_EQ(game().dice3, 4);
  EXPECT_FALSE(panel(e, "PanelShowDice")->active());
  // The walk has started from the sum 1 + 2 + 4.
  ASSERT_FALSE(game().turns().empty());
  EXPECT_EQ(game().turns().back().sum, 7);
  // The sum was fixed at 7 when the walk began, so this step must not change it: from square 0 on
  // a ring of 20 the token still stops at 7.
  picture(1)->btn_Dice();
  seconds(3);
  EXPECT_EQ(game().Num_Home, 7);
  EXPECT_EQ(game().turns().back().to, 7);
}

TEST_F(Turn, TheCountdownNeverEndsAtTimeScaleZero) {
  load(small_board(10, 0));
  seconds(1.5);
  enter_result(e, game());
  e.clock().set_time_scale(0);
  seconds(10);
  EXPECT_EQ(game().status, Control_Game::kShow);
  // The remaining time has to be untouched as well as the status, so that the full countdown is
  // still ahead once the clock runs again.
  EXPECT_FLOAT_EQ(game().time_dice_edit, Control_Game::kShowSeconds);
  e.clock().set_time_scale(1);
  seconds(3.1);
  EXPECT_EQ(game().status, Control_Game::kWalk);
}

TEST_F(Turn, AWalkOverTheEndOfTheRingWrapsToTheStart) {
  load(small_board(10, 8));
  seconds(1.5);
  game().status = Control_Game::kWalk;
  game().dice_sun = 5;
  seconds(4);
  // Square 8 plus 5 steps is 13, and 13 % 10 = 3.
  EXPECT_EQ(game().Num_Home, 3);
  EXPECT_EQ(game().status, Control_Game::kStart);
  EXPECT_LT(distance(e.find("Token")->transform().position(), e.find("floor/Home3")->transform().position()), 0.1f);
}

TEST_F(Turn, ASumOfZeroEndsTheWalkAtOnce) {
  load(small_board(10, 4));
  seconds(1.5);
  game().status = Control_Game::kWalk;
  game().dice_sun = 0;
  // One frame is enough, since with no steps to take there is no movement to wait for.
  frames(1);
  EXPECT_EQ(game().status, Control_Game::kStart);
  EXPECT_EQ(game().Num_Home, 4);
}

TEST_F(Turn, TheBoardListsTheFloorsChildrenInOrderAndTheReportNamesThem) {
  load(small_board(10, 0));
  frames(1);
  const Map_Control* map = Map_Control::In(e);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->home.size(), 10u);
  EXPECT_EQ(map->home[3].get(), e.find("floor/Home3"));
  nlohmann::json r;
  // The report goes into the caller's JSON under the key "dice", so r can start out empty.
  add_dice_report(e, r);
  EXPECT_EQ(r["dice"]["status"], Control_Game::kStart);
  EXPECT_EQ(r["dice"]["squares"], 10);
  EXPECT_EQ(r["dice"]["Num_Home"], 0);
}

TEST_F(Turn, SquaresTheSceneListsStayInFrontOfTheFloorsChildren) {
  nlohmann::json scene = small_board(4, 0);
  for (auto& o : scene["objects"])
    if (o["name"] == "Game") o["components"][0]["home"] = {"@/Token"};
  load(scene);
  const Map_Control* map = Map_Control::In(e);
  // One listed square and the floor's four children make five; the listed one keeps index 0 and
  // moves Home0 to index 1.
  ASSERT_EQ(map->home.size(), 5u);
  EXPECT_EQ(map->home[0].get(), e.find("Token"));
  EXPECT_EQ(map->home[1].get(), e.find("floor/Home0"));
}

TEST_F(Turn, TheBoardSceneLoadsAndPlaysATurn) {
  ASSERT_TRUE(e.load_scene_now("room_dice"));
  frames(1);
  ASSERT_NE(Control_Game::In(e), nullptr);
  seconds(3.1);
  ASSERT_EQ(game().status, Control_Game::kRoll);
  game().Roll();
  EXPECT_EQ(e.count_with_tag("Dice"), 3u);
  seconds(6.1);
  ASSERT_EQ(game().status, Control_Game::kShow);
  seconds(3.1);
  EXPECT_EQ(e.count_with_tag("Dice"), 0u);
  seconds(20);
  // By now the next roll may be on offer, but nobody presses it, so there is still just one turn
  // on record.
  ASSERT_EQ(game().turns().size(), 1u);
  const DiceTurn t = game().turns().back();
  // The sum depends on the roll, so the landing square is checked against the wrap rule and the
  // scene's own number of squares.
  EXPECT_EQ(t.to, (t.from + t.sum) % static_cast<int>(Map_Control::In(e)->home.size()));
}

}  // namespace
}  // namespace rf::test

namespace rf::test {
namespace {

// The pilot on the board: it rolls soon after the panel shows, and over a few minutes of turns it
// steps some die pictures, which then count.
TEST_F(Turn, TheAutopilotRollsAndSometimesStepsAPicture) {
  ASSERT_TRUE(e.load_scene_now("room_dice"));
  app::Autopilot pilot(3);
  // before_frame has to come ahead of the frame it acts on. Seconds become frames at 60 per
  // second, so run(0.5) is 30 frames.
  auto run = [&](double s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) {
      pilot.before_frame(e);
      e.frame();
    }
  };
  run(3.2);
  ASSERT_EQ(game().status, Control_Game::kRoll);
  run(0.5);
  EXPECT_EQ(game().status, Control_Game::kRolled);
  run(240);
  ASSERT_GE(game().turns_played(), 10);
  int stepped = 0;
  for (const DiceTurn& t : game().turns()) {
    // A turn whose read and faces differ had a picture stepped; the sum must follow faces, the
    // values that count.
    if (t.read != t.faces) ++stepped;
    EXPECT_EQ(t.sum, t.faces[0] + t.faces[1] + t.faces[2]);
  }
  EXPECT_GT(stepped, 0);
  EXPECT_LT(stepped, static_cast<int>(game().turns().size()));
}

}  // namespace
}  // namespace rf::test

namespace rf::test {
namespace {

// The status label follows the turn through every state in the interface's language; during the
// result the die pictures say they can be tapped.
TEST_F(Turn, TheStatusLabelShowsEachStateAndThePicturesInviteATap) {
  ASSERT_TRUE(e.load_scene_now("room_dice"));
  frames(1);
  const TextLabel* label = e.find("Canvas/TxtStatus")->get<TextLabel>();
  std::vector<std::string> seen;
  bool hinted = false;
  for (int i = 0; i < 60 * 40; ++i) {
    if (game().status == Control_Game::kRoll) game().Roll();
    e.frame();
    EXPECT_EQ(label->text, status_caption(e, game().status)) << game().status;
    if (seen.empty() || seen.back() != label->text) seen.push_back(label->text);
    if (game().status == Control_Game::kShow)
      for (int d = 1; d <= 3; ++d) {
        const SceneObject* hint = e.find("Canvas/PanelShowDice/Dice" + std::to_string(d) + "/Hint");
        ASSERT_NE(hint, nullptr);
        hinted = hint->active() && !hint->get<TextLabel>()->text.empty();
      }
  }
  for (const char* state : {Control_Game::kStart, Control_Game::kRoll, Control_Game::kRolled, Control_Game::kShow,
                            Control_Game::kWalk})
    EXPECT_NE(std::find(seen.begin(), seen.end(), status_caption(e, state)), seen.end()) << state;
  EXPECT_TRUE(hinted);
  // A state the table does not know is shown as it is.
  EXPECT_EQ(status_caption(e, "x"), "x");
}

}  // namespace
}  // namespace rf::test
