// The controller's life: one for the whole run whichever scene it starts in, a second one going
// away, the log switched off, the loop dialog, the loading panel, the dialog look-ups and the
// time scale each operation leaves.
#include <functional>

#include "ads_fixture.h"
#include "data/AdPrompts.h"
#include "platform/render/scene_draw_list.h"

namespace rf::test {
namespace {

// Counts root objects only, and leaves out one already marked for destruction, which can still be
// in the scene until the frame ends.
size_t live_controllers(Engine& e) {
  size_t n = 0;
  for (SceneObject* root : e.roots())
    if (root->get<AdEmpty>() && !root->marked_for_destroy()) ++n;
  return n;
}

class Controller : public AdsTest {};

TEST_F(Controller, OneControllerSurvivesEverySceneLoadWhicheverSceneTheRunStartsIn) {
  const char* scenes[] = {"room_start", "room_name", "room_game", "room_loading"};
  for (const char* first : scenes) {
    SCOPED_TRACE(std::string("starting in ") + first);
    // Each starting scene gets a new engine, since a controller left from the last round would
    // hide whether this scene brings its own.
    engine = std::make_unique<Engine>(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT});
    std::string error;
    ASSERT_TRUE(app::set_up_game(e(), {.offline = true}, error)) << error;
    ASSERT_TRUE(e().load_scene_now(first));
    AdEmpty* controller = ads();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->object().persistent());
    // The game reaches the controller through the AdPrompts interface, and that must be the same
    // object.
    EXPECT_EQ(&ad_prompts(e()), static_cast<AdPrompts*>(controller));
    e().frame();
    for (const char* next : {"room_game", "room_loading", "room_start", "room_name", "room_start"}) {
      SCOPED_TRACE(std::string("then ") + next);
      e().load_scene(next);
      e().frame();  // the load happens at the end of the frame
      e().frame();  // and a second controller brought by it goes at the end of the next
      // The start screen goes on to the lobby by itself.
      const std::string expected = std::string(next) == "room_start" ? "room_name" : next;
      ASSERT_TRUE(e().scene_name() == next || e().scene_name() == expected) << e().scene_name();
      EXPECT_EQ(ads(), controller);
      EXPECT_EQ(live_controllers(e()), 1u);
    }
    EXPECT_TRUE(e().log().contains("销毁自身")) << "room_start brings a controller of its own";
  }
}

TEST_F(Controller, ASecondControllerDestroysItselfAndLeavesTheFirstAlone) {
  start_with_host("silent", "OPPO");
  AdEmpty* first = ads();
  int runs = 0;
  // With an empty question no dialog is shown and the host is asked at once. The silent host never
  // answers, so the action is still waiting when the second controller arrives.
  ad_prompts(e()).ShowRewardPanel("", [&runs] { ++runs; });
  // The next host reports another store build: the second controller must not read it.
  auto other = std::make_shared<ads::DesktopAdHost>(ads::DesktopAdHostSettings{.store = "MI"});
  // This replaces the entry under AdBridge only. The fixture's host() looks under DesktopAdHost,
  // so the answer further down is sent through `other`.
  e().singletons().set<ads::AdBridge>(std::shared_ptr<ads::AdBridge>(other));
  // Clearing the log makes sure that the lines checked next come from the second controller and
  // not from the first one's start.
  e().log().clear();
  ASSERT_TRUE(e().load_scene_now("room_start"));
  EXPECT_TRUE(e().log().contains("awake()..."));
  EXPECT_TRUE(e().log().contains("销毁自身"));
  EXPECT_FALSE(e().log().contains("赋值自身instance"));
  EXPECT_EQ(ads(), first);
  // Still OPPO although the bridge now reports MI, so the second controller left the stored
  // platform as it was.
  EXPECT_EQ(AdEmpty::CurrentPlatform(e()), platformName::OPPO);
  e().frame();
  EXPECT_EQ(live_controllers(e()), 1u);
  EXPECT_EQ(e().find("AdEmpty")->get<AdEmpty>(), first) << "the host still reaches the first by name";
  other->send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  e().frame();
  EXPECT_EQ(runs, 1) << "the first controller's waiting action survived";
}

TEST_F(Controller, TheLogGoesOffWhenTheControllerStartsUnlessItIsKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "normal play");
    // The lines written on waking come before the log is switched off, and they can still be found
    // afterwards. Only lines added later, such as the one below, are lost.
    start({.keep_log = keep});
    EXPECT_TRUE(e().log().contains("awake()..."));
    EXPECT_TRUE(e().log().contains("赋值自身instance"));
    EXPECT_EQ(e().log().enabled(), keep);
    e().log().info("游戏胜利");
    EXPECT_EQ(e().log().contains("游戏胜利"), keep) << "every part's lines go with it";
  }
}

TEST_F(Controller, TheLoopDialogIsNotOfferedInTheFirstSceneAndItsButtonsWork) {
  start_with_host("silent");
  ads()->ShowLoopDialog();
  EXPECT_TRUE(shown(kLoopDialog));
  // Opening the dialog asks for a native ad by itself, before either button is pressed.
  EXPECT_EQ(requests(), (std::vector<std::string>{"ADShowNative"}));
  ASSERT_TRUE(click(std::string(kLoopDialog) + "/Button_Yes"));
  EXPECT_FALSE(shown(kLoopDialog));
  EXPECT_EQ(scale(), 0);
  EXPECT_EQ(requests().back(), "ADShowReward(Reward)");
  // The silent host leaves the clock stopped at 0, so the test sends the reward by hand; it is
  // delivered during the next frame.
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  frames(1);
  EXPECT_EQ(scale(), 1) << "the loop reward only starts the clock again";
  ads()->ShowLoopDialog();
  ASSERT_TRUE(click(std::string(kLoopDialog) + "/Button_No"));
  EXPECT_FALSE(shown(kLoopDialog));
  EXPECT_EQ(requests().back(), "ADShowChaPing");
  EXPECT_EQ(scale(), 1);

  ASSERT_TRUE(e().load_scene_now(AdEmpty::kFirstScene));
  // Comparing the count before and after shows that the first scene suppresses the native ad
  // request as well as the dialog.
  const size_t asked = requests().size();
  ads()->ShowLoopDialog();
  EXPECT_FALSE(shown(kLoopDialog));
  EXPECT_EQ(requests().size(), asked);
}

TEST_F(Controller, TheLoadingPanelHidesAfterOneSecondOfRealTimeEvenWithTheClockStopped) {
  start();
  const ObjectRef panel = ad_prompts(e()).lobby_loading_panel();
  ASSERT_EQ(panel.get(), e().find("AdEmpty/CustomCanvas/Loading2"));
  // With a time scale of 0 no game time passes, so a countdown in scaled time would never hide the
  // panel.
  e().clock().set_time_scale(0);
  ad_prompts(e()).Input(panel);
  EXPECT_TRUE(panel.get()->active());
  // At 60 frames a second, 59 frames are just short of the second and the two after them go past
  // it. The margin of a frame on each side avoids depending on rounding.
  frames(59);
  EXPECT_TRUE(panel.get()->active());
  frames(2);
  EXPECT_FALSE(panel.get()->active());
  EXPECT_FALSE(shown("AdEmpty/CustomCanvas/Loading1"));
}

// Each operation starts from 0.5, a value that none of them sets, so the three outcomes can be
// told apart: 0 is a stopped clock, 1 a clock started again, and 0.5 one left alone. A question
// stops the clock with ads on, but with ads off the same call leaves it at 1.
TEST_F(Controller, EachOperationLeavesTheTimeScaleItShould) {
  using Op = std::function<void(AdEmpty&)>;
  struct Case {
    const char* name;
    const char* host;
    Op op;
    float scale;  // after the operation, from 0.5
  };
  const Case cases[] = {
      {"ShowRewardPanel with a question", "silent", [](AdEmpty& a) { a.ShowRewardPanel("是否观看广告增加生命值", [] {}); }, 0},
      {"ShowRewardPanel without a question", "silent", [](AdEmpty& a) { a.ShowRewardPanel("", [] {}); }, 0.5f},
      {"ShowRewardPanel with ads off", "", [](AdEmpty& a) { a.ShowRewardPanel("是否观看广告增加生命值", [] {}); }, 1},
      {"Btn_Yes", "silent", [](AdEmpty& a) { a.Btn_Yes(); }, 0},
      {"Btn_No", "silent", [](AdEmpty& a) { a.Btn_No(); }, 1},
      {"Btn_YesLoop", "silent", [](AdEmpty& a) { a.Btn_YesLoop(); }, 0},
      {"Btn_YesLoop with ads off", "", [](AdEmpty& a) { a.Btn_YesLoop(); }, 1},
      {"Btn_NoLoop", "silent", [](AdEmpty& a) { a.Btn_NoLoop(); }, 0.5f},
      {"ReceiveRewardFromAndroid granted", "silent", [](AdEmpty& a) { a.ReceiveRewardFromAndroid("Reward"); }, 1},
      {"ReceiveRewardFromAndroid failed", "silent", [](AdEmpty& a) { a.ReceiveRewardFromAndroid("fail"); }, 1},
      {"ReceiveRewardFromAndroid other", "silent", [](AdEmpty& a) { a.ReceiveRewardFromAndroid("x"); }, 1},
      {"ShowLoopDialog", "silent", [](AdEmpty& a) { a.ShowLoopDialog(); }, 0.5f},
      {"ADShowChaPing", "silent", [](AdEmpty& a) { a.ADShowChaPing(); }, 0.5f},
      {"ADShowNative", "silent", [](AdEmpty& a) { a.ADShowNative(true); }, 0.5f},
      {"ADShowBanner", "silent", [](AdEmpty& a) { a.ADShowBanner(); }, 0.5f},
      {"SetAdTagToTrue", "", [](AdEmpty& a) { a.SetAdTagToTrue(); }, 0.5f},
      {"Input", "silent", [](AdEmpty& a) { a.Input(a.Loading1); }, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new engine, so no dialog or waiting action carries over. An empty host name
    // means ads are off.
    start({.ad_host = c.host});
    e().clock().set_time_scale(0.5f);
    c.op(*ads());
    EXPECT_EQ(scale(), c.scale);
  }
}

TEST_F(Controller, DialogButtonsAreAttachedOnceHoweverOftenTheDialogIsLookedUp) {
  start_with_host("silent");
  // Looking a dialog up also wires its buttons, so repeated look-ups must not add listeners. Three
  // listeners on Button_Yes would turn one press into three requests.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ads()->RewardDialog(), e().find(kRewardDialog));
    EXPECT_EQ(ads()->LoopDialog(), e().find(kLoopDialog));
  }
  EXPECT_EQ(ads()->m_Canvas(), e().find("AdEmpty/CustomCanvas"));
  EXPECT_EQ(e().find(std::string(kRewardDialog) + "/Button_Yes")->get<Button>()->listeners.size(), 1u);
  EXPECT_EQ(e().find(std::string(kLoopDialog) + "/Button_No")->get<Button>()->listeners.size(), 1u);
  ads()->ShowRewardPanel("是否观看广告增加生命值", [] {});
  ASSERT_TRUE(click(std::string(kRewardDialog) + "/Button_Yes"));
  EXPECT_EQ(requests(), std::vector<std::string>{"ADShowReward(Reward)"}) << "one press, one request";
}

TEST_F(Controller, WithoutItsDialogsAQuestionIsAskedOfTheHostStraightAway) {
  engine = std::make_unique<Engine>(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT});
  std::string error;
  ASSERT_TRUE(app::set_up_game(e(), {.offline = true, .ad_host = "silent"}, error)) << error;
  // The controller here has no children, so none of its dialog paths lead anywhere. The second
  // object is found by its tag, not its name.
  e().content().put_scene("bare", nlohmann::json::parse(R"({"objects": [
    {"name": "AdEmpty", "components": [{"type": "AdEmpty"}]},
    {"name": "Elsewhere", "tag": "CustomCanvas"}]})"));
  ASSERT_TRUE(e().load_scene_now("bare"));
  e().frame();
  // With ads off the clock would run at 1 too, so this makes sure that the result below comes from
  // the missing dialog.
  ASSERT_TRUE(ads()->AdTag);
  EXPECT_EQ(ads()->RewardDialog(), nullptr);
  EXPECT_EQ(ads()->DialogText(), nullptr);
  EXPECT_EQ(ads()->m_Canvas(), e().find("Elsewhere")) << "the tagged interface root stands in";
  int runs = 0;
  ads()->ShowRewardPanel("是否观看广告增加生命值", [&runs] { ++runs; });
  EXPECT_EQ(scale(), 1) << "no question can be answered, so the clock is not stopped";
  EXPECT_EQ(requests(), std::vector<std::string>{"ADShowReward(Reward)"});
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  e().frame();
  EXPECT_EQ(runs, 1);
  ads()->ShowLoopDialog();  // nothing to show, nothing breaks
  // The look-up is tried again on each use, so a dialog added later is found and wired.
  Transform& root = ads()->transform();
  // Rebuilds the path CustomCanvas/Panel/LoopDialog under the controller, one level at a time.
  // Only Button_Yes is added, so the look-up must also cope with a dialog that lacks its other
  // button.
  SceneObject* canvas = e().create_object("CustomCanvas", &root);
  SceneObject* panel = e().create_object("Panel", &canvas->transform());
  SceneObject* loop = e().create_object("LoopDialog", &panel->transform());
  Button* yes = e().create_object("Button_Yes", &loop->transform())->add<Button>();
  EXPECT_EQ(ads()->LoopDialog(), loop);
  EXPECT_EQ(yes->listeners.size(), 1u);
}

// Where each text of the draw list lands, in order; the centre is in raster pixels (y down).
struct DrawnText {
  std::string text;
  float x, y;
};
// Keeps only the text commands, in drawing order, so a later entry lies over an earlier one. The
// centre is the mean of opposite corners: a box from 600 to 680 gives 640.
std::vector<DrawnText> drawn_texts(const Engine& e) {
  std::vector<DrawnText> out;
  for (const render::DrawCommand& c : render::build_draw_list(e, {}).commands)
    if (const auto* t = std::get_if<render::TextCommand>(&c))
      out.push_back({t->text, (t->box.x0 + t->box.x1) / 2, (t->box.y0 + t->box.y1) / 2});
  return out;
}

TEST_F(Controller, TheDialogsAreDrawnCentredOverTheMatchThatWasLoadedAfterThem) {
  start_with_host("silent");
  // The dialogs belong to the controller made in the "plain" scene and live through this load, so
  // the match is the newer of the two. Drawing by age alone would put its HUD on top.
  ASSERT_TRUE(e().load_scene_now("room_game"));
  e().frame();
  std::vector<DrawnText> before = drawn_texts(e());
  ASSERT_FALSE(before.empty()) << "the match's own HUD";
  ads()->ShowRewardPanel("是否观看广告增加生命值", [] {});
  std::vector<DrawnText> texts = drawn_texts(e());
  // The question and its two button labels are the only texts added.
  ASSERT_EQ(texts.size(), before.size() + 3);
  const std::vector<DrawnText> dialog(texts.end() - 3, texts.end());  // last: over everything else
  EXPECT_EQ(dialog[0].text, "是否观看广告增加生命值");
  EXPECT_EQ(dialog[1].text, "取消");
  EXPECT_EQ(dialog[2].text, "观看");
  // The expected screen centre is (640, 360). The question sits 50 pixels above it, at y = 310,
  // with the cancel label to the left and the watch label to the right.
  EXPECT_FLOAT_EQ(dialog[0].x, 640);
  EXPECT_FLOAT_EQ(dialog[0].y, 360 - 50);
  EXPECT_LT(dialog[1].x, 640);
  EXPECT_GT(dialog[2].x, 640);
  ads()->Btn_No();
  // The loading panel is held to the same rule: its text must come last, over the HUD.
  ads()->Input(ads()->Loading2);
  texts = drawn_texts(e());
  EXPECT_EQ(texts.back().text, "加载中...");
}

}  // namespace
}  // namespace rf::test
