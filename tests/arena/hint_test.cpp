// The first-match hints: each comes at its moment, goes when dismissed (a click or a key) or once its
// lesson is done, shows once per profile, is skipped when the player learned it first, and a profile
// that cannot be written still shows each hint only once in the match.
#include <fstream>
#include <map>

#include "arena/UI_Hero.h"
#include "arena/UI_Hint.h"
#include "arena/arena_report.h"
#include "arena_fixture.h"
#include "data/pref_keys.h"
#include "platform/engine/memory_preference_store.h"
#include "platform/engine/ui_text.h"

namespace rf::test {
namespace {

using nlohmann::json;

// The authored hint object of the game scene, so the tests read the real texts and wiring.
json authored_hints() {
  std::ifstream in(std::string(RINGFIRE_SOURCE_CONTENT) + "/scenes/room_game.json");
  const json scene = json::parse(in);
  for (const json& o : scene["objects"])
    if (o.value("name", "") == "Hints") return o;
  ADD_FAILURE() << "room_game has no Hints object";
  return json::object();
}

// The small arena with a roster, a scan button and the game's hint panel.
json hint_scene() {
  json scene = small_arena_scene();
  for (json& o : scene["objects"])
    if (o["name"] == "HUD")
      o = json::parse(R"({"name": "HUD",
        "components": [{"type": "UI_Hero", "panel_hero": "@PanelHero", "panel_end": "@PanelEnd", "btnScan": "@BtnScan"}],
        "children": [
          {"name": "PanelHero", "components": [{"type": "GridLayout", "cell": [68, 96]}]},
          {"name": "PanelEnd", "active": false},
          {"name": "PanelDelHero", "active": false},
          {"name": "BtnScan", "components": [{"type": "Button", "on_click": ["@/HUD:BtnScan"]}]}
        ]})");
  scene["objects"].push_back(json::parse(R"({"name": "QuitConfirm", "children": [{"name": "Panel", "active": false}]})"));
  scene["objects"].push_back(authored_hints());
  return scene;
}

// A profile that refuses every write, as a read-only or full disk does.
class RefusingStore : public PreferenceStore {
 public:
  bool has_key(std::string_view key) const override { return inner_.has_key(key); }
  int get_int(std::string_view key) const override { return inner_.get_int(key); }
  std::string get_string(std::string_view key) const override { return inner_.get_string(key); }
  bool set_int(std::string_view, int) override { return false; }
  bool set_string(std::string_view, std::string_view) override { return false; }
  bool set_all(const std::vector<PrefEntry>&) override { return false; }
  std::vector<PrefEntry> all() const override { return inner_.all(); }

 private:
  MemoryPreferenceStore inner_;
};

class HintTest : public ::testing::Test {
 protected:
  explicit HintTest(std::unique_ptr<PreferenceStore> store = nullptr, PlatformKind platform = PlatformKind::desktop)
      : e(arena_config(platform), std::move(store)) {
    set_up_engine(e);
    room = e.module<room::RoomClient>();
  }
  void SetUp() override {
    ASSERT_TRUE(room->create_room({.name = "room"}));
    e.content().put_scene("hint_test", hint_scene());
    open_match();
  }
  // A match: the scene and a local avatar with no box points.
  void open_match() {
    ASSERT_TRUE(e.load_scene_now("hint_test"));
    hints = UI_Hint::In(e);
    ASSERT_NE(hints, nullptr);
    SceneObject* o = room->instantiate("Player", {}, Quat::identity());
    ASSERT_NE(o, nullptr);
    player = o->get<Player_Control>();
    player->player_box = 0;
    e.frame();
  }
  void seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) e.frame();
  }
  // Runs until a hint is up (or `limit` seconds pass) and returns its id.
  std::string next_hint(double limit = 30) {
    for (int i = 0; i < limit * 60 && !hints->showing(); ++i) e.frame();
    return std::string(hints->current_id());
  }
  // Runs until the hint that is up goes; returns the seconds it took.
  double until_closed(double limit = 60) {
    int i = 0;
    for (; i < limit * 60 && hints->showing(); ++i) e.frame();
    return i / 60.0;
  }
  bool panel_up() const { return hints->panel.get() && hints->panel.get()->active(); }
  std::string panel_text() const { return hints->txt_hint ? hints->txt_hint->text : ""; }
  void build_first_hero() {
    player->player_box += 20;
    UI_Hero::In(e)->CreHero(0);
    ASSERT_EQ(player->hero_count(), 1u);
  }
  void click_panel() {
    Button* b = hints->panel.get() ? hints->panel.get()->get<Button>() : nullptr;
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->click());
    e.frame();
  }

  Engine e;
  room::RoomClient* room = nullptr;
  UI_Hint* hints = nullptr;
  Player_Control* player = nullptr;
};

// The whole lesson on a fresh profile, each hint at its moment and each way of closing one.
TEST_F(HintTest, AFreshProfileSeesEachHintAtItsMomentAndClosesIt) {
  // The match starts: crates. Touching one teaches it; the hint still stays up a moment to be read.
  EXPECT_EQ(next_hint(), "boxes");
  EXPECT_TRUE(panel_up());
  EXPECT_EQ(panel_text(), tr(e, "arena.hint.boxes"));
  seconds(1);
  player->credit_box(10);
  EXPECT_NEAR(until_closed(), hints->min_seconds - 1, 0.05);
  EXPECT_FALSE(panel_up());

  // With box points for the cheapest shooter (the catalogue's Rifleman on key 1, 20 points):
  // the first hero. Building it teaches it.
  player->player_box = 19;
  seconds(5);
  EXPECT_FALSE(hints->showing()) << "too few box points to build anything worth saying";
  player->player_box = 20;
  EXPECT_EQ(next_hint(), "build");
  std::string key;
  int cost = 0;
  ASSERT_TRUE(hints->cheapest_hero(key, cost));
  EXPECT_EQ(key, "1");
  EXPECT_EQ(cost, 20);
  EXPECT_EQ(panel_text(), tr(e, "arena.hint.build", {"1", "20"}));
  EXPECT_EQ(panel_text().find("{"), std::string::npos) << panel_text();
  build_first_hero();
  until_closed();

  // A hero stands: firing. A dismiss key closes it at once.
  EXPECT_EQ(next_hint(), "fire");
  e.input().tap_key(KeyCode::Return);
  e.frame();
  EXPECT_FALSE(hints->showing());
  EXPECT_FALSE(panel_up());

  // No opponent on screen for a while, box points for a scan: the scan. A click on the panel closes it.
  player->player_box = 20;
  EXPECT_EQ(next_hint(), "scan");
  EXPECT_EQ(panel_text(), tr(e, "arena.hint.scan"));
  click_panel();
  EXPECT_FALSE(hints->showing());

  const std::vector<std::string> all{"boxes", "build", "fire", "scan"};
  EXPECT_EQ(hints->shown(), all);
  EXPECT_EQ(e.prefs().get_int(pref::kHints), 0b1111);
  json report;
  add_arena_report(e, report);
  EXPECT_EQ(report["hints"], json(all));
}

// A profile keeps what it has seen: the next match says nothing again, whatever comes.
TEST_F(HintTest, AHintShowsOncePerProfile) {
  EXPECT_EQ(next_hint(), "boxes");
  e.input().tap_key(KeyCode::Space);
  e.frame();
  EXPECT_FALSE(hints->showing());
  EXPECT_EQ(e.prefs().get_int(pref::kHints), 0b0001);

  open_match();
  player->player_box = 20;
  EXPECT_EQ(next_hint(20), "build") << "boxes again";
  EXPECT_EQ(hints->shown(), std::vector<std::string>{"build"});
}

// What the player does before a hint comes up needs no hint: building while the crate hint is up
// skips the build hint, and it is remembered like a shown one.
TEST_F(HintTest, ALessonLearnedFirstIsNeverShown) {
  EXPECT_EQ(next_hint(), "boxes");
  build_first_hero();
  player->credit_box(10);
  until_closed();
  EXPECT_EQ(next_hint(), "fire");
  EXPECT_EQ(hints->shown(), (std::vector<std::string>{"boxes", "fire"}));
  EXPECT_EQ(e.prefs().get_int(pref::kHints) & 0b0111, 0b0111);
}

// A panel in front (the removal list, the quit question) or a paused clock hides the hint that is up:
// its keys do nothing meanwhile, and it comes back with the time it had left.
TEST_F(HintTest, AHintWaitsOutOfSightBehindAPanelOrAPause) {
  EXPECT_EQ(next_hint(), "boxes");
  seconds(5);
  const char* panels[] = {"HUD/PanelDelHero", "QuitConfirm/Panel", nullptr};
  for (const char* path : panels) {
    SCOPED_TRACE(path ? path : "the clock paused");
    SceneObject* cover = path ? e.find(path) : nullptr;
    if (path) {
      ASSERT_NE(cover, nullptr);
      cover->set_active(true);
    } else {
      e.clock().set_time_scale(0);
    }
    seconds(hints->max_seconds);
    EXPECT_TRUE(hints->showing()) << "still to be read";
    EXPECT_FALSE(panel_up()) << "not over the panel";
    e.input().tap_key(KeyCode::Return);
    e.frame();
    EXPECT_TRUE(hints->showing()) << "a key meant for the panel does not close the hint";
    if (path)
      cover->set_active(false);
    else
      e.clock().set_time_scale(1);
    e.frame();
    EXPECT_TRUE(panel_up());
  }
  EXPECT_NEAR(until_closed(), hints->max_seconds - 5, 0.1) << "the time out of sight did not count";
}

// A hint nobody closes goes by itself; one that is up when the avatar dies goes with it.
TEST_F(HintTest, HintsGoAfterAWhileAndWithTheAvatar) {
  EXPECT_EQ(next_hint(), "boxes");
  EXPECT_NEAR(until_closed(), hints->max_seconds, 0.05);

  player->player_box = 20;
  EXPECT_EQ(next_hint(), "build");
  e.destroy(&player->object());
  seconds(0.1);
  EXPECT_FALSE(hints->showing());
  EXPECT_FALSE(panel_up());
}

// On a touch screen the hints speak of taps and the stick instead of keys and the mouse.
class TouchHintTest : public HintTest {
 protected:
  TouchHintTest() : HintTest(nullptr, PlatformKind::android) {}
};

TEST_F(TouchHintTest, TheBuildHintSpeaksOfTaps) {
  EXPECT_EQ(next_hint(), "boxes");
  hints->Dismiss();
  player->player_box = 20;
  EXPECT_EQ(next_hint(), "build");
  EXPECT_EQ(panel_text(), tr(e, "arena.hint.build_touch", {"20"}));
}

// A profile that cannot be written: the hints still show, once each in this match, and the log says
// they were not kept.
class UnwritableHintTest : public HintTest {
 protected:
  UnwritableHintTest() : HintTest(std::make_unique<RefusingStore>()) {}
};

TEST_F(UnwritableHintTest, EachHintStillShowsOnceInTheMatch) {
  EXPECT_EQ(next_hint(), "boxes");
  hints->Dismiss();
  seconds(10);
  EXPECT_FALSE(hints->showing()) << "the crate hint came back";
  EXPECT_EQ(hints->shown(), std::vector<std::string>{"boxes"});
  bool logged = false;
  for (const std::string& line : e.log().recent()) logged = logged || line.find("hints not saved") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace rf::test
