// The small behaviours scenes put on their objects: the connection-text rewrite, the prompt that
// hides itself, the pause buttons, the surviving music object, the frame-rate request and the
// OPPO-only object.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/game_setup.h"
#include "arena/BGM.h"
#include "arena/Disable.h"
#include "arena/Translate.h"
#include "platform/engine/engine.h"
#include "platform/engine/sound_source.h"
#include "platform/engine/ui_controls.h"
#include "platform/engine/ui_text.h"
#include "platform/room/room_client.h"

namespace rf::test {
namespace {

// The game's set-up, offline and out of any room, on an engine with `step`.
std::unique_ptr<Engine> game_engine(app::GameSetup setup = {}, double step = 1.0 / 60.0) {
  // Set after the caller's options are taken, so a set-up that names only a store still runs
  // offline.
  setup.offline = true;
  auto e = std::make_unique<Engine>(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT, .step = step});
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. A
  // failed set-up is recorded and the engine is still handed back.
  EXPECT_TRUE(app::set_up_game(*e, setup, error)) << error;
  return e;
}

// Takes only the array of objects and wraps it into a whole scene, stored under `name` and loaded
// at once. A failed ASSERT leaves this helper but not the test that called it.
void load(Engine& e, const std::string& name, const char* objects) {
  e.content().put_scene(name, nlohmann::json::parse(std::string(R"({"objects": )") + objects + "}"));
  ASSERT_TRUE(e.load_scene_now(name));
}

// Null stands both for a missing object and for an object without a label.
TextLabel* label(Engine& e, const std::string& path) {
  SceneObject* o = e.find(path);
  return o ? o->get<TextLabel>() : nullptr;
}

// A missing object counts as not shown, so false does not tell hidden from absent.
bool shown(Engine& e, const std::string& path) {
  SceneObject* o = e.find(path);
  return o && o->active();
}

// ---------------------------------------------------------------- Translate

TEST(Translate, ALabelMentioningTheMasterStateReadsAsGeneratingEnemiesAsAWhole) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"ConnectedToMaster", "正在生成敌人"},
      {"状态 ConnectedToMaster 请稍候", "正在生成敌人"},
      {"ConnectedToMasterserver", "正在生成敌人"},
      {"JoinedLobby", "JoinedLobby"},
      {"ConnectingToMasterserver", "ConnectingToMasterserver"},
      {"connectedtomaster", "connectedtomaster"},
      {"", ""},
  };
  auto e = game_engine();
  load(*e, "translate", R"([{"name": "Label", "components": [{"type": "TextLabel"}, {"type": "Translate"}]}])");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    label(*e, "Label")->text = c.text;
    e->frame();
    EXPECT_EQ(label(*e, "Label")->text, c.shown);
  }
  // In English it says the same in English.
  ui_text(*e)->set_language(Language::en);
  label(*e, "Label")->text = "ConnectedToMaster";
  e->frame();
  EXPECT_EQ(label(*e, "Label")->text, "Generating enemies");
}

TEST(Translate, TheScoreboardsFirstRowNeverShowsTheRawStateOutsideARoom) {
  auto e = game_engine();
  load(*e, "board", R"([{"name": "Scoreboard", "components": [{"type": "Table", "info_player_obj": ["@Row0", "@Row1"]}],
    "children": [{"name": "Row0", "components": [{"type": "TextLabel"}, {"type": "Translate"}]},
                 {"name": "Row1", "components": [{"type": "TextLabel"}]}]}])");
  const room::RoomClient* rc = e->module<room::RoomClient>();
  ASSERT_FALSE(rc->in_room());
  // Without this state the loop below would prove nothing, since the table would have no raw name
  // to write into the row.
  ASSERT_EQ(rc->state_name(), "ConnectedToMaster");
  // The table writes the state from a routine every 3 s, after the frame's per-frame calls; no
  // frame ends (and is drawn) with the raw name.
  for (int i = 0; i < 60 * 7; ++i) {
    // 420 frames at 1/60 s make 7 s, long enough for the 3 s routine to write more than once. The
    // check after each frame catches a raw name that lasts for a single frame.
    e->frame();
    ASSERT_EQ(label(*e, "Scoreboard/Row0")->text, "正在生成敌人") << "frame " << i;
  }
}

// ---------------------------------------------------------------- Disable and Pause

constexpr const char* kPrompt = R"([
  {"name": "Prompt", "components": [{"type": "Disable"}]},
  {"name": "PauseButtons", "components": [{"type": "Pause"}]}])";

// A step of 1/64 s is exact in binary, so three seconds are exactly 192 frames.
constexpr double kExactStep = 1.0 / 64.0;

TEST(Disable, ThePromptHidesOnTheFrameThatCompletesThreeSecondsOfGameTime) {
  auto e = game_engine({}, kExactStep);
  load(*e, "prompt", kPrompt);
  // 191 steps make 2.984375 s, one step short of the limit, so the prompt must still be there. The
  // next frame is the 192nd.
  for (int i = 0; i < 191; ++i) e->frame();
  EXPECT_TRUE(shown(*e, "Prompt"));
  EXPECT_TRUE(e->log().contains("提示框"));
  e->frame();
  EXPECT_FALSE(shown(*e, "Prompt"));
  // Shown again, it does not count down anew: the time is already spent.
  e->find("Prompt")->set_active(true);
  e->frame();
  EXPECT_FALSE(shown(*e, "Prompt"));
}

// Pausing must keep the time already counted, neither adding to it nor starting it over. 64 frames
// run before the pause and 127 after it, 191 in all, and one more reaches 192.
TEST(Disable, WhileThePauseButtonHoldsTheClockThePromptNeverHides) {
  auto e = game_engine({}, kExactStep);
  load(*e, "prompt", kPrompt);
  // Pause is the only component on this object, so the first behaviour is the one whose actions
  // are run by name below.
  Behaviour* pause = e->find("PauseButtons")->behaviours().front().get();
  for (int i = 0; i < 64; ++i) e->frame();
  ASSERT_TRUE(pause->run_action("GamePause"));
  EXPECT_EQ(e->clock().time_scale(), 0);
  // 3840 frames would be a full minute of game time at normal scale, far past the three seconds;
  // at scale 0 they count for nothing.
  for (int i = 0; i < 64 * 60; ++i) e->frame();
  EXPECT_TRUE(shown(*e, "Prompt"));
  ASSERT_TRUE(pause->run_action("GameResume"));
  EXPECT_EQ(e->clock().time_scale(), 1);
  for (int i = 0; i < 127; ++i) e->frame();
  EXPECT_TRUE(shown(*e, "Prompt"));
  e->frame();
  EXPECT_FALSE(shown(*e, "Prompt"));
}

// ---------------------------------------------------------------- BGM

constexpr const char* kMusicScene = R"([
  {"name": "BGM", "components": [{"type": "BGM"}, {"type": "SoundSource", "clip": "%s", "loop": true, "clip_length": 120}]},
  {"name": "Other"}])";

// Puts the clip name in place of the two characters `%s`. It lands inside a JSON string without
// escaping, so it must hold no quote or backslash.
std::string music_scene(const char* clip) {
  std::string s = kMusicScene;
  s.replace(s.find("%s"), 2, clip);
  return s;
}

// Looks at root objects only and leaves out those already due for destruction, so a copy on its
// way out does not count even before the frame ends.
size_t music_objects(Engine& e) {
  size_t n = 0;
  for (SceneObject* root : e.roots())
    if (root->get<BGM>() && !root->marked_for_destroy()) ++n;
  return n;
}

TEST(BGM, TheFirstMusicObjectPlaysOnThroughLaterScenesAndTheirCopiesGo) {
  auto e = game_engine();
  load(*e, "music_a", music_scene("theme").c_str());
  SceneObject* first = e->find("BGM");
  ASSERT_NE(first, nullptr);
  // The reference can tell later whether the object still lives, which the raw pointer cannot.
  const ObjectRef first_ref = first->ref();
  SoundSource* music = first->get<SoundSource>();
  // The test starts the sound just once, so a play count still at 1 after the scene changes shows
  // that nothing started it again.
  music->play();
  e->frame();
  EXPECT_EQ(BGM::instance(*e), first->get<BGM>());
  EXPECT_TRUE(first->persistent());

  // The second round returns to the first scene's name, so coming back is covered as well as
  // moving on. Both rounds bring a different clip, which would give away a copy that had taken
  // over.
  for (const char* next : {"music_b", "music_a"}) {
    SCOPED_TRACE(next);
    load(*e, next, music_scene("other theme").c_str());
    // The copy is switched off at its creation and destroyed at the end of the frame.
    EXPECT_EQ(music_objects(*e), 1u);
    e->frame();
    EXPECT_EQ(e->scene_name(), next);
    // Fatal on purpose: `music` belongs to this object, and the checks below read through it.
    ASSERT_EQ(first_ref.get(), first);
    EXPECT_EQ(music_objects(*e), 1u);
    EXPECT_EQ(e->find("BGM"), first);
    EXPECT_NE(e->find("Other"), nullptr);
    // The same sound, never restarted.
    EXPECT_EQ(music->clip, "theme");
    EXPECT_EQ(music->play_count(), 1);
    EXPECT_TRUE(music->is_playing());
  }
}

TEST(BGM, TheStartScreensMusicObjectIsTheOneTheLobbyAndTheArenaKeep) {
  auto e = game_engine();
  ASSERT_TRUE(e->load_scene_now("room_start"));
  SceneObject* first = e->find("BGM");
  ASSERT_NE(first, nullptr);
  // The start screen goes on to the lobby by itself; the lobby brings its own copy.
  for (int i = 0; i < 10 && e->scene_name() != "room_name"; ++i) e->frame();
  // The loop above gives up after 10 frames, so a start screen that never moves on fails here
  // instead of hanging the test.
  ASSERT_EQ(e->scene_name(), "room_name");
  e->frame();
  EXPECT_EQ(e->find("BGM"), first);
  EXPECT_EQ(music_objects(*e), 1u);
  // Unlike the `load_scene_now` used above, this request is given a frame to take effect before
  // the name is checked.
  e->load_scene("room_game");
  e->frame();
  EXPECT_EQ(e->scene_name(), "room_game");
  EXPECT_EQ(e->find("BGM"), first);
}

// ---------------------------------------------------------------- SetTargetFrameRate

TEST(SetTargetFrameRate, StartingTurnsVerticalSyncOffAndAsksForTheScenesRate) {
  // `fields` is spliced in right after the component's type, so a non-empty one starts with a
  // comma. The empty row shows the default of 30, and 1 is the lowest rate accepted.
  struct Case {
    const char* fields;
    int rate;
  } cases[] = {{"", 30}, {R"(, "targetFrameRate": 60)", 60}, {R"(, "targetFrameRate": 1)", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    auto e = game_engine();
    // The values before the scene loads are checked too, so the later ones can only come from the
    // change under test.
    EXPECT_EQ(e->display().vsync_count, 1);
    EXPECT_EQ(e->display().target_frame_rate, 0);
    load(*e, "rate", (std::string(R"([{"name": "Rate", "components": [{"type": "SetTargetFrameRate")") + c.fields +
                      "}]}]")
                         .c_str());
    e->frame();
    EXPECT_EQ(e->display().vsync_count, 0);
    EXPECT_EQ(e->display().target_frame_rate, c.rate);
  }
}

TEST(SetTargetFrameRate, ARateOutsideOneToTheCeilingIsRefusedWithTheScene) {
  for (const char* rate : {"0", "-1", "1001"}) {
    SCOPED_TRACE(rate);
    auto e = game_engine();
    // The `load` helper is not used here because it asserts that loading succeeds, and this scene
    // has to fail as a whole, with the field named in the log.
    e->content().put_scene("bad_rate", nlohmann::json::parse(std::string(R"({"objects": [{"name": "Rate",
      "components": [{"type": "SetTargetFrameRate", "targetFrameRate": )") + rate + "}]}]}"));
    EXPECT_FALSE(e->load_scene_now("bad_rate"));
    EXPECT_TRUE(e->log().contains("targetFrameRate"));
  }
}

// ---------------------------------------------------------------- plat

TEST(Plat, OnlyTheOppoBuildKeepsTheObjectShown) {
  struct Case {
    const char* store;
    bool stays;
  } cases[] = {{"VIVO", false}, {"MI", false}, {"OPPO", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    auto e = game_engine({.store = c.store});
    // The component sits on the parent while the check looks at its child, so hiding the parent
    // must take everything below it out of view.
    load(*e, "plat", R"([{"name": "OppoOnly", "components": [{"type": "plat"}], "children": [{"name": "Badge"}]}])");
    e->frame();
    EXPECT_EQ(shown(*e, "OppoOnly/Badge"), c.stays);
    // The message goes with hiding: it is expected for the stores where the object disappears and
    // must be absent where it stays.
    EXPECT_EQ(e->log().contains("成功设置"), !c.stays);
  }
}

}  // namespace
}  // namespace rf::test
