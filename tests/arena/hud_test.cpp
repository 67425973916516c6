// The hero roster HUD: which buttons the roster holds, their keys and labels, the building rule
// (cost, cap, cooldown), the scan, the health reward, the removal panel and the report section.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/AdPrompts.h"
#include "app/autopilot.h"
#include "arena/BtnHero.h"
#include "arena/MiniMapMarkers.h"
#include "arena/UI_DelHero.h"
#include "arena/UI_Game.h"
#include "arena/UI_Hero.h"
#include "arena/hud_report.h"
#include "arena/test_mode.h"
#include "arena_fixture.h"
#include "data/pref_keys.h"
#include "platform/engine/ui_text.h"

namespace rf::test {
namespace {

using nlohmann::json;

// The small arena with a HUD: roster panel, labels, health slider and the removal panel.
json hud_scene() {
  json scene = small_arena_scene();
  for (json& o : scene["objects"])
    if (o["name"] == "HUD")
      o = json::parse(R"({"name": "HUD",
        "components": [{"type": "UI_Hero", "panel_hero": "@PanelHero", "panel_end": "@PanelEnd",
                        "txt_score": "@TxtScore", "txt_box": "@TxtBox", "txt_max": "@TxtMax", "slider_Hp": "@SliderHp",
                        "txt_hp": "@TxtHp"}],
        "children": [
          {"name": "PanelHero", "components": [{"type": "GridLayout", "cell": [68, 96]}]},
          {"name": "PanelEnd", "active": false},
          {"name": "TxtScore", "components": [{"type": "TextLabel"}]},
          {"name": "TxtBox", "components": [{"type": "TextLabel"}]},
          {"name": "TxtMax", "components": [{"type": "TextLabel"}]},
          {"name": "SliderHp", "components": [{"type": "Slider"}]},
          {"name": "TxtHp", "components": [{"type": "TextLabel"}]},
          {"name": "PanelDelHero", "active": false,
           "components": [{"type": "UI_DelHero", "tac_hero": "@PanelDelHero/List"}],
           "children": [{"name": "List", "components": [{"type": "GridLayout", "cell": [64, 64], "columns": 9}]}]}
        ]})");
  scene["objects"].push_back(json::parse(R"({"name": "Game", "components": [{"type": "UI_Game"}]})"));
  return scene;
}

// A hero unit template like the catalogue's, pictured by `sprite`.
json pictured_unit(const std::string& name, const std::string& sprite) {
  // The brace depth matters: nlohmann turns a list of string-led pairs into an object, so
  // "components" and "children" need one more level around those pairs to become arrays, even for
  // the single Sprite.
  return {{"name", name},
          {"tag", "Hero"},
          {"layer", "Hero"},
          {"components",
           {{{"type", "NetworkView"}, {"transfer_allowed", true}},
            {{"type", "Hero_Control"}, {"hero_order", 1}, {"hero_type", "block"}, {"hero_hp", 10}}}},
          {"children", {{{"name", "Picture"}, {"components", {{{"type", "Sprite"}, {"sprite", sprite}}}}}}}};
}

class HudTest : public ArenaTest {
 protected:
  // The room only: each test sets the profile and the catalogue first, then opens the HUD.
  void SetUp() override {
    ASSERT_TRUE(room->create_room({.name = "room"}));
    e.content().put_scene("hud_test", hud_scene());
  }
  // Each call loads the scene anew and fetches the new HUD, so button and avatar pointers from
  // before the call must not be used after it. A failed ASSERT here leaves only this helper; the
  // calling test goes on.
  void open_hud() {
    ASSERT_TRUE(e.load_scene_now("hud_test"));
    hud = UI_Hero::In(e);
    ASSERT_NE(hud, nullptr);
  }
  Scr_GameData& catalogue() { return *Scr_GameData::In(e); }
  // Lists the ids in button order, so comparing the result checks the order of the roster as well
  // as its members.
  std::vector<int> roster() const {
    std::vector<int> out;
    for (const BtnHero* b : hud->buttons()) out.push_back(b->idd);
    return out;
  }
  BtnHero* button(size_t i) const { return hud->buttons().at(i); }
  std::vector<std::string> unit_names(const Collector& c) const {
    std::vector<std::string> out;
    for (const Transform* t : c.hero_container()->children()) out.push_back(t->object().name());
    return out;
  }
  // A local avatar with `box` points, registered with the HUD.
  Player_Control* armed_avatar(int box) {
    Player_Control* p = avatar();
    if (p) p->player_box = box;
    return p;
  }

  void remove_heroes(Collector& c) {
    const std::vector<Transform*> units = c.hero_container()->children();
    for (Transform* t : units) e.destroy(&t->object());
    frames(1);
  }

  UI_Hero* hud = nullptr;
};

// Half open: range(0, 6) gives 0 to 5, and equal bounds give an empty list.
std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

// ---------------------------------------------------------------- the roster

struct RosterCase {
  const char* name;
  bool test_mode;
  std::vector<int> bought;
  int reward;  // -1: the key is absent
  std::vector<int> expected;
};

TEST_F(HudTest, TheRosterFollowsTestModeBoughtHeroesAndTheRewardFlag) {
  const std::vector<int> starting = range(0, 6);
  auto with = [&](std::vector<int> tail) {
    std::vector<int> v = starting;
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  const RosterCase cases[] = {
      {"fresh profile", false, {}, -1, starting},
      {"a starting hero bought again", false, {3}, -1, starting},
      {"hero 8 bought", false, {8}, -1, with({8})},
      {"bought heroes in ascending order", false, {12, 8}, -1, with({8, 12})},
      {"reward flag", false, {}, 1, range(0, 10)},
      {"reward flag at 0", false, {}, 0, starting},
      {"bought 12 with the reward flag", false, {12}, 1, with({12, 6, 7, 8, 9})},
      {"test mode", true, {}, -1, range(0, 18)},
      {"test mode with bought and reward", true, {8}, 1, range(0, 18)},
  };
  e.singletons().set(std::make_shared<DevRun>());  // test mode is a --dev tool
  for (const RosterCase& c : cases) {
    SCOPED_TRACE(c.name);
    PreferenceStore& prefs = e.prefs();
    EXPECT_TRUE(prefs.set_int(pref::kTest, c.test_mode ? 1 : 0));
    for (int i = 0; i < 18; ++i) prefs.set_int(pref::hero(i), 0);
    for (int i : c.bought) prefs.set_int(pref::hero(i), 1);
    if (c.reward >= 0) prefs.set_int(pref::kReward, c.reward);
    open_hud();
    EXPECT_EQ(roster(), c.expected);
    // The reward flag is cleared by the avatar, not by the roster.
    if (c.reward >= 0) {
      EXPECT_EQ(prefs.get_int(pref::kReward), c.reward);
    }
    EXPECT_TRUE(e.prefs().set_int(pref::kReward, 0));
  }
}

TEST_F(HudTest, EntriesThatShareAPictureGetOneButtonTheFirstAdded) {
  // Entry 8 is made from another template that shows entry 0's picture.
  e.content().put_template("Hero/Twin", pictured_unit("Twin", "hero_rifleman"));
  catalogue().hero_data[8].objHero = {"Twin"};
  catalogue().hero_data[7].objHero = catalogue().hero_data[2].objHero;
  EXPECT_TRUE(e.prefs().set_int(pref::hero(8), 1));
  EXPECT_TRUE(e.prefs().set_int(pref::kReward, 1));
  open_hud();
  EXPECT_EQ(roster(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9}));
  EXPECT_EQ(button(0)->img_hero->sprite, "hero_rifleman");
}

TEST_F(HudTest, ButtonsShowPictureCostAndTheKeyOfTheirPosition) {
  EXPECT_TRUE(e.prefs().set_int(pref::hero(8), 1));  // hero 8 stands at position 6
  open_hud();
  frames(1);
  ASSERT_EQ(roster().size(), 7u);
  EXPECT_EQ(button(0)->txt_hero->text, "阿尔法1");
  EXPECT_EQ(button(0)->txt_box->text, "20");
  EXPECT_EQ(button(0)->img_hero->sprite, "hero_rifleman");
  EXPECT_EQ(button(6)->idd, 8);
  EXPECT_EQ(button(6)->Key, KeyCode::Alpha7);
  EXPECT_EQ(button(6)->txt_hero->text, "阿尔法7");  // the label names the key that works
  EXPECT_EQ(button(6)->txt_box->text, std::to_string(catalogue().hero_data[8].box));
  EXPECT_NE(button(6)->transform().position().x, button(5)->transform().position().x);  // laid out in a row

  Player_Control* p = armed_avatar(1000);
  e.input().tap_key(KeyCode::Alpha9);  // hero 8's own catalogue key does nothing here
  frames(1);
  EXPECT_EQ(p->hero_count(), 0u);
  e.input().tap_key(KeyCode::Alpha7);
  frames(1);
  EXPECT_EQ(unit_names(*p), (std::vector<std::string>{"Striker"}));
  EXPECT_EQ(p->player_box, 1000 - catalogue().hero_data[8].box);
}

TEST_F(HudTest, OnlyTheFirst29PositionsHaveKeys) {
  // A catalogue of 32 distinct heroes and 32 keys, all on the roster in test mode.
  Scr_GameData& data = catalogue();
  const herogame_data model = data.hero_data[0];
  data.hero_data.clear();
  data.KeyHero.clear();
  const KeyCode keys[] = {KeyCode::A, KeyCode::B, KeyCode::C, KeyCode::D};
  for (int i = 0; i < 32; ++i) {
    const std::string name = "T" + std::to_string(i);
    e.content().put_template("Hero/" + name, pictured_unit(name, "t" + std::to_string(i)));
    herogame_data h = model;
    h.objHero = {name};
    data.hero_data.push_back(h);
    data.KeyHero.push_back(keys[i % 4]);
  }
  e.singletons().set(std::make_shared<DevRun>());
  EXPECT_TRUE(e.prefs().set_int(pref::kTest, 1));
  open_hud();
  frames(1);
  ASSERT_EQ(roster(), range(0, 32));
  EXPECT_EQ(button(28)->Key, KeyCode::A);
  EXPECT_EQ(button(28)->txt_hero->text, "A");
  for (size_t i : {29u, 30u, 31u}) {
    EXPECT_EQ(button(i)->Key, KeyCode::None) << i;
    EXPECT_EQ(button(i)->txt_hero->text, "") << i;
  }
}

TEST_F(HudTest, KeyPositionsAndLabels) {
  const std::vector<KeyCode> keys = {KeyCode::Alpha1, KeyCode::Alpha0, KeyCode::Q};
  EXPECT_EQ(BtnHero::key_for_position(keys, 0), KeyCode::Alpha1);
  EXPECT_EQ(BtnHero::key_for_position(keys, 2), KeyCode::Q);
  EXPECT_EQ(BtnHero::key_for_position(keys, 3), KeyCode::None);
  EXPECT_EQ(BtnHero::key_label(KeyCode::Alpha0, "阿尔法"), "阿尔法0");
  EXPECT_EQ(BtnHero::key_label(KeyCode::Alpha0, "Alpha"), "Alpha0");
  EXPECT_EQ(BtnHero::key_label(KeyCode::Keypad3, "阿尔法"), "Keypad3");
  EXPECT_EQ(BtnHero::key_label(KeyCode::None, "阿尔法"), "");
}

// ---------------------------------------------------------------- building heroes

TEST_F(HudTest, ABuildCostsTheEntrysBoxPointsAndCoolsItsButtonDown) {
  open_hud();
  Player_Control* p = armed_avatar(20);  // exactly hero 0's cost
  frames(1);
  // The argument is a hero id, not a button position. The two agree for hero 0 but differ once a
  // bought hero follows the starting ones.
  hud->CreHero(0);
  ASSERT_EQ(p->hero_count(), 1u);
  EXPECT_EQ(p->player_box, 0);
  SceneObject& unit = p->hero_container()->child(0)->object();
  EXPECT_TRUE(unit.get<room::NetworkView>()->is_mine());
  // The first item of the instantiation data is the view id of the avatar that owns the unit,
  // which ties the unit to its collector.
  EXPECT_EQ(room::value_int(unit.get<room::NetworkView>()->instantiation_data(), 0), p->view()->id());
  BtnHero* b = button(0);
  EXPECT_FALSE(b->ready());
  EXPECT_FLOAT_EQ(b->Delaytime, catalogue().hero_data[0].delay);
  EXPECT_TRUE(b->img_delay->enabled());
  // Hero 0 cools down for about 2 seconds: after 1 second the overlay is half filled, and after
  // 2.1 seconds in all the button is ready again. The tolerance of 0.02 allows for whole frames.
  seconds(1);
  EXPECT_NEAR(b->img_delay->fill_amount, 0.5f, 0.02f);
  EXPECT_TRUE(button(1)->ready());  // other heroes are not held up
  seconds(1.1);
  EXPECT_TRUE(b->ready());
  EXPECT_FALSE(b->img_delay->enabled());
  frames(1);
  EXPECT_EQ(hud->txt_max->text, "1/18");
}

// One way for a build to be refused. The box points are ample except in the first case, so each
// row has a single reason to fail.
struct RefusalCase {
  const char* name;
  int box;
  int heroes_before;  // units already attached
  bool cooling;       // hero 0 was just built
  bool with_avatar;
};

TEST_F(HudTest, RefusedBuildsCostNothing) {
  const RefusalCase cases[] = {
      {"one box point short", 19, 0, false, true},
      {"18 heroes already", 99999, 18, false, true},
      {"still cooling down", 99999, 0, true, true},
      {"no avatar", 99999, 0, false, false},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    open_hud();
    Player_Control* p = c.with_avatar ? armed_avatar(c.box) : nullptr;
    // These units come from the fixture and not from CreHero, so reaching the cap does not depend
    // on eighteen separate builds and their cooldowns.
    for (int i = 0; i < c.heroes_before; ++i) ASSERT_NE(hero("Hero/Aegis", *p), nullptr);
    if (c.cooling) {
      // This first build has to succeed, since it starts the cooldown that the later attempts run
      // into. It comes before the counts are taken, so its cost and its unit are not mistaken for
      // theirs.
      hud->CreHero(0);
      ASSERT_FALSE(button(0)->ready());
    }
    frames(1);
    const size_t heroes = p ? p->hero_count() : 0;
    const int box = p ? p->player_box : 0;
    // Counting the tagged units in the whole scene also covers the case without an avatar, where
    // there is no container to look into.
    const size_t units = e.find_with_tag("Hero").size();
    const float cooldown = button(0)->time;
    // Both ways to build are tried, the direct call and the key of position 0, and neither may get
    // past the refusal.
    hud->CreHero(0);
    e.input().tap_key(KeyCode::Alpha1);
    frames(1);
    EXPECT_EQ(e.find_with_tag("Hero").size(), units);
    if (p) {
      EXPECT_EQ(p->hero_count(), heroes);
      EXPECT_EQ(p->player_box, box);
    }
    // Less is allowed because a running cooldown goes on during the frame; a refused build that
    // restarted it would raise the value.
    EXPECT_LE(button(0)->time, cooldown);  // no new cooldown
    if (c.heroes_before == 18) {
      EXPECT_EQ(hud->txt_max->text, "18/18");
    }
    // The room is shared by all cases, so the avatar and its units are removed here. The last case
    // depends on this, as it needs a HUD with no avatar.
    if (p) room->destroy_player_objects(room->local_actor());
    frames(1);
  }
}

TEST_F(HudTest, AHeroNotOnTheRosterIsNeverBuilt) {
  open_hud();
  Player_Control* p = armed_avatar(99999);
  // Hero 8 is in the catalogue but not bought, -1 and 18 lie just outside the ids 0 to 17, and
  // 1000 lies far outside. All must be turned away before anything is paid.
  for (int idd : {8, -1, 18, 1000}) hud->CreHero(idd);
  EXPECT_EQ(p->hero_count(), 0u);
  EXPECT_EQ(p->player_box, 99999);
}

TEST_F(HudTest, LabelsFollowTheAvatarAndKeepTheirLastValues) {
  open_hud();
  EXPECT_NE(UI_Game::In(e), nullptr);
  Player_Control* p = armed_avatar(35);
  p->player_score = 123;
  p->player_hp = 150;
  hero("Hero/Aegis", *p);
  frames(1);
  EXPECT_EQ(hud->txt_score->text, "123");
  EXPECT_EQ(hud->txt_box->text, "35");
  EXPECT_EQ(hud->txt_max->text, "1/18");
  // 150 health shows as half, so the maximum is 300 here. The 400 set next would give 1.33, and
  // the bar holds it at 1.
  EXPECT_FLOAT_EQ(hud->slider_Hp->value(), 0.5f);
  p->player_hp = 400;  // above the maximum: the bar shows full
  frames(1);
  EXPECT_FLOAT_EQ(hud->slider_Hp->value(), 1.0f);
  room->destroy_player_objects(room->local_actor());
  frames(2);
  EXPECT_FALSE(hud->player);
  EXPECT_EQ(hud->txt_score->text, "123");  // the exit award reads the final score here
}

TEST(HudHealth, HealthReadsAsWholePointsOverTheMaximum) {
  struct Case {
    float hp, hp_max;
    const char* shown;
  };
  const Case cases[] = {
      {150, 300, "150/300"},
      {450, 300, "450/300"},  // above the maximum, where the bar reads full
      {0.4f, 300, "1/300"},   // alive is never 0
      {299.2f, 300, "300/300"},
      {0, 300, "0/300"},
      {-5, 300, "0/300"},
      {std::nanf(""), 300, "0/300"},
      {1e30f, 300, "1000000000/300"},
  };
  for (const Case& c : cases) EXPECT_EQ(UI_Hero::health_text(c.hp, c.hp_max), c.shown) << c.hp;
}

TEST_F(HudTest, TheHealthRewardPastTheMaximumShowsInTheNumbers) {
  open_hud();
  Player_Control* p = armed_avatar(0);
  p->player_hp = p->player_hpmax;
  hud->AddHealth();  // ads off: granted at once
  frames(1);
  const int max = static_cast<int>(p->player_hpmax);
  EXPECT_FLOAT_EQ(hud->slider_Hp->value(), 1.0f);
  EXPECT_EQ(hud->txt_hp->text, std::to_string(max + 150) + "/" + std::to_string(max));
}

TEST_F(HudTest, RosterButtonsShowWhetherTheyAreAffordableAndTheirSecondsOfCooldown) {
  open_hud();
  BtnHero* b = button(0);
  const Color cost_color = b->txt_box->color;  // the template's, before any frame
  Player_Control* p = armed_avatar(19);         // one short of hero 0's cost
  frames(1);
  ASSERT_TRUE(b->txt_delay) << "the template carries the seconds label";
  struct Case {
    const char* what;
    int box;
    int heroes;
    bool affordable;
  };
  const Case cases[] = {
      {"one box point short", 19, 0, false},
      {"exactly the cost", 20, 0, true},
      {"18 heroes already", 99999, 18, false},
      {"17 heroes", 99999, 17, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p->player_box = c.box;
    remove_heroes(*p);
    for (int i = 0; i < c.heroes; ++i) ASSERT_NE(hero("Hero/Aegis", *p), nullptr);
    frames(2);
    ASSERT_EQ(p->hero_count(), static_cast<size_t>(c.heroes));
    EXPECT_EQ(hud->affordable(0), c.affordable);
    const bool grey = b->img_hero->color.r == BtnHero::kUnaffordablePicture.r;
    EXPECT_EQ(grey, !c.affordable);
    EXPECT_FLOAT_EQ(b->txt_box->color.r, c.affordable ? cost_color.r : BtnHero::kUnaffordableCost.r);
  }
  remove_heroes(*p);

  // The seconds left count down on the cooling button and go once it is ready.
  p->player_box = 99999;
  EXPECT_FALSE(b->txt_delay->enabled());
  hud->CreHero(0);
  const float delay = catalogue().hero_data[0].delay;  // 2 s
  EXPECT_TRUE(b->txt_delay->enabled());
  EXPECT_EQ(b->txt_delay->text, std::to_string(static_cast<int>(std::ceil(delay))));
  seconds(delay - 0.5);
  EXPECT_EQ(b->txt_delay->text, "1");
  seconds(0.6);
  EXPECT_FALSE(b->txt_delay->enabled());

  // Without an avatar nothing is affordable.
  room->destroy_player_objects(room->local_actor());
  frames(2);
  EXPECT_EQ(b->img_hero->color.r, BtnHero::kUnaffordablePicture.r);
}

// ---------------------------------------------------------------- scan

TEST_F(HudTest, ScanNeeds20BoxPointsAndMarksEveryoneElseFor5Seconds) {
  open_hud();
  Player_Control* p = armed_avatar(19);
  AI_Control* a = bot({10, 0, 0});
  AI_Control* b = bot({-10, 5, 0});
  // A marker is a child of the object it marks, so looking among the children tells who is marked.
  // It is also why the marker moves along when bot a is placed elsewhere below.
  auto markers = [&](const SceneObject& o) { return o.transform().find_child(UI_Hero::kMarkerTemplate) != nullptr; };
  hud->BtnScan();
  EXPECT_EQ(p->player_box, 19);
  EXPECT_TRUE(e.log().contains("box不足,无法扫描"));
  EXPECT_FALSE(markers(a->object()));

  p->player_box = 20;
  hud->BtnScan();
  EXPECT_EQ(p->player_box, 0);
  // The count of 3 includes the avatar itself, which is then passed over: only the two bots get a
  // marker.
  EXPECT_TRUE(e.log().contains("arrayLenght: 3"));
  EXPECT_TRUE(e.log().contains("生成:MakeR"));
  EXPECT_TRUE(markers(a->object()));
  EXPECT_TRUE(markers(b->object()));
  EXPECT_FALSE(markers(p->object()));
  a->transform().set_position({30, 30, 0});
  const Transform* on_a = a->transform().find_child(UI_Hero::kMarkerTemplate);
  EXPECT_NEAR(planar_distance(on_a->position(), a->transform().position()), 0, 1e-3);  // follows its target
  // The two waits enclose the 5 second lifetime: the markers are still there after 4.9 seconds and
  // gone after 5.1.
  seconds(4.9);
  EXPECT_TRUE(markers(b->object()));
  seconds(0.2);
  EXPECT_FALSE(markers(a->object()));
  EXPECT_FALSE(markers(b->object()));
}

// ---------------------------------------------------------------- minimap markers

TEST(MiniMapMarkersPlace, AWorldPointLandsWhereTheMapCameraSeesIt) {
  Engine e;
  Camera* cam = e.create_object("MapCamera")->add<Camera>();
  cam->size = 200;
  cam->target_texture = e.graphics().create_render_texture(256, 256, 16);
  struct Case {
    Vec3 world;
    bool on_map;
    Vec2 at;  // from the centre of a 180x180 picture
  };
  const Case cases[] = {
      {{0, 0, 0}, true, {0, 0}},       {{200, 200, 0}, true, {90, 90}},  {{-100, 50, 0}, true, {-45, 22.5f}},
      {{201, 0, 0}, false, {}},         {{std::nanf(""), 0, 0}, false, {}},
  };
  for (const Case& c : cases) {
    Vec2 at;
    EXPECT_EQ(MiniMapMarkers::place(*cam, {180, 180}, c.world, at), c.on_map) << c.world.x;
    if (!c.on_map) continue;
    EXPECT_FLOAT_EQ(at.x, c.at.x);
    EXPECT_FLOAT_EQ(at.y, c.at.y);
  }
}

TEST_F(HudTest, TheMinimapMarksEveryFighterBySideAndRingsTheScanned) {
  open_hud();
  SceneObject* cam_object = e.create_object("MapCamera");
  Camera* cam = cam_object->add<Camera>();
  cam->size = 200;
  cam->target_texture = e.graphics().create_render_texture(256, 256, 16);
  Image* picture = e.create_object("Picture")->add<Image>();
  picture->object().add<Sprite>()->size = {180, 180};
  MiniMapMarkers* markers = e.create_object("Markers")->add<MiniMapMarkers>();
  markers->picture = ref_to(picture);
  markers->cam = ref_to(cam);
  markers->every_frames = 1;  // what is shown, not how often
  Player_Control* me = armed_avatar(20);
  AI_Control* near_bot = bot({100, 0, 0});
  bot({-100, -100, 0});
  bot({900, 0, 0});  // off the map: no marker
  frames(1);
  struct Shown {
    std::string sprite;
    float r;
    Vec3 at;
  };
  auto shown = [&] {
    std::vector<Shown> out;
    for (const Transform* t : picture->transform().children())
      if (t->object().active())
        if (const Image* i = t->object().get<Image>()) out.push_back({i->sprite, i->color.r, t->local_position()});
    return out;
  };
  std::vector<Shown> dots = shown();
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots.back().r, MiniMapMarkers::kMe.color.r) << "the local avatar, drawn over the rest";
  EXPECT_EQ(dots[0].r, MiniMapMarkers::kBot.color.r);
  EXPECT_NEAR(dots[0].at.x, 45, 0.5);  // the bot at x 100 on a map 200 across each way

  hud->BtnScan();  // marks both bots for 5 s
  frames(1);
  dots = shown();
  ASSERT_EQ(dots.size(), 5u);
  EXPECT_EQ(dots[0].sprite, MiniMapMarkers::kRingSprite);
  EXPECT_EQ(dots[0].r, MiniMapMarkers::kScanned.color.r);
  seconds(5.2);
  EXPECT_EQ(shown().size(), 3u) << "the rings go with the marks";

  e.destroy(&near_bot->object());
  room->destroy_player_objects(room->local_actor());
  frames(2);
  EXPECT_EQ(shown().size(), 1u);
  (void)me;
}

// ---------------------------------------------------------------- health reward

class FakeAds : public AdPrompts {
 public:
  void ADShowChaPing() override {}
  void ShowRewardPanel(const std::string& d, RewardAction a) override {
    dialog = d;
    action = std::move(a);
  }
  std::string dialog;
  std::function<void()> action;
};

TEST_F(HudTest, TheHealthRewardGoesThroughTheAdControllerAndAdds150) {
  open_hud();
  Player_Control* p = armed_avatar(0);
  p->player_hp = p->player_hpmax;
  hud->AddHealth();  // ads off: the reward is granted at once, without an ad
  EXPECT_FLOAT_EQ(p->player_hp, p->player_hpmax + 150);
  p->player_hp = p->player_hpmax;

  auto ads = std::make_shared<FakeAds>();
  e.singletons().set<AdPrompts>(ads);
  hud->AddHealth();
  EXPECT_EQ(ads->dialog, "是否观看广告增加生命值");
  ASSERT_TRUE(ads->action);
  EXPECT_FLOAT_EQ(p->player_hp, p->player_hpmax);  // only a granted reward pays
  ads->action();
  EXPECT_FLOAT_EQ(p->player_hp, p->player_hpmax + 150);  // no clamp
  EXPECT_TRUE(e.log().contains("增加生命值"));

  hud->AddHealth();
  room->destroy_player_objects(room->local_actor());
  frames(1);
  ads->action();  // the avatar is gone: the reward is dropped
  EXPECT_TRUE(e.load_scene_now("hud_test"));
  hud = UI_Hero::In(e);  // the reload made a new HUD
  ASSERT_NE(hud, nullptr);
  hud->AddHealth();
  auto late = ads->action;
  EXPECT_TRUE(e.load_scene_now("hud_test"));  // the HUD that asked is gone too
  late();
  e.singletons().clear<AdPrompts>(ads.get());
}

// ---------------------------------------------------------------- removal panel

class RemovalTest : public HudTest {
 protected:
  // Returns plain pointers into the current list; they hold only until the panel rebuilds it, so
  // tests fetch them again after a rebuild.
  std::vector<Button*> entries() {
    std::vector<Button*> out;
    for (Transform* t : UI_DelHero::In(e)->tac_hero->transform().children())
      if (t->object().active_self()) out.push_back(t->object().get<Button>());
    return out;
  }
  // Switching the panel on builds the list at once: the tests read the entries without running a
  // frame in between.
  void show() { UI_DelHero::In(e)->object().set_active(true); }
};

TEST_F(RemovalTest, EntriesPictureTheAvatarsHeroesAndAClickRemovesOne) {
  open_hud();
  Player_Control* p = armed_avatar(0);
  for (const char* t : {"Hero/Aegis", "Hero/Rifleman", "Hero/Scout"}) ASSERT_NE(hero(t, *p), nullptr);
  const std::vector<std::string> before = unit_names(*p);
  show();
  ASSERT_EQ(entries().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Image* img = entries()[i]->object().transform().child(0)->object().get<Image>();
    EXPECT_EQ(img->sprite, p->hero_container()->child(i)->object().get_in_children<Sprite>()->sprite);
  }
  // The middle entry is clicked so that removing the wrong unit shows: the first and the third
  // must remain, in their old order.
  EXPECT_TRUE(entries()[1]->click());
  frames(1);
  EXPECT_EQ(unit_names(*p), (std::vector<std::string>{before[0], before[2]}));
  EXPECT_EQ(p->player_box, 0);  // no refund
  seconds(0.6);
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(RemovalTest, AClickOnAStaleListRebuildsItAndRemovesNothing) {
  open_hud();
  Player_Control* p = armed_avatar(0);
  for (const char* t : {"Hero/Aegis", "Hero/Rifleman", "Hero/Scout"}) hero(t, *p);
  show();
  std::vector<Button*> list = entries();
  ASSERT_EQ(list.size(), 3u);
  // A Ref turns null once its target is destroyed, which lets the test ask about the old entry
  // after the rebuild; the plain pointer in the list could not be used for that.
  const Ref<Button> third(list[2]);
  list[0]->click();
  frames(1);
  ASSERT_EQ(p->hero_count(), 2u);
  // Before the list is rebuilt, a second click names a count that no longer holds.
  EXPECT_TRUE(list[1]->click());
  frames(1);
  EXPECT_EQ(p->hero_count(), 2u);
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(third.get(), nullptr);  // the old entries are gone from the panel

  hero("Hero/Gunner", *p);  // a unit built while the panel is open makes the list stale too
  entries()[0]->click();
  frames(1);
  EXPECT_EQ(p->hero_count(), 3u);
  EXPECT_EQ(entries().size(), 3u);
}

TEST_F(RemovalTest, WithoutAnAvatarTheListIsEmpty) {
  open_hud();
  show();
  EXPECT_TRUE(entries().empty());
  // A direct call with no avatar and no entries must do nothing, even though both arguments are 0.
  UI_DelHero::In(e)->delHero(0, 0);
  EXPECT_TRUE(entries().empty());
}

// ---------------------------------------------------------------- report and autopilot

TEST_F(HudTest, TheReportListsTheLabelsAndTheRoster) {
  EXPECT_TRUE(e.prefs().set_int(pref::hero(8), 1));
  open_hud();
  Player_Control* p = armed_avatar(42);
  p->player_score = 7;
  frames(1);
  json r;
  add_hud_report(e, r);
  EXPECT_EQ(r["hud"]["roster"], json({0, 1, 2, 3, 4, 5, 8}));
  EXPECT_EQ(r["hud"]["keys"][6], "阿尔法7");
  EXPECT_EQ(r["hud"]["score"], "7");
  EXPECT_EQ(r["hud"]["box"], "42");
  EXPECT_EQ(r["hud"]["heroes"], "0/18");
  EXPECT_EQ(r["hud"]["hp_text"], UI_Hero::health_text(p->player_hp, p->player_hpmax));
}

// The buttons speak the interface's language; the report keeps the game's own key names.
TEST_F(HudTest, InEnglishTheButtonsSayAlphaAndTheReportStaysAsItWas) {
  ui_text(e)->set_language(Language::en);
  open_hud();
  frames(1);
  EXPECT_EQ(button(0)->txt_hero->text, "Alpha1");
  json r;
  add_hud_report(e, r);
  EXPECT_EQ(r["hud"]["keys"][0], "阿尔法1");
}

TEST_F(HudTest, TheAutopilotBuildsThroughKeysOrClicks) {
  // The pass with keys has to come first: the other one empties the key list of the shared
  // catalogue and does not restore it.
  for (bool keys : {true, false}) {
    SCOPED_TRACE(keys ? "with keys" : "buttons without keys");
    if (!keys) catalogue().KeyHero.clear();
    open_hud();
    if (!keys) {
      for (const BtnHero* b : hud->buttons()) ASSERT_EQ(b->Key, KeyCode::None);
    }
    Player_Control* p = armed_avatar(500);
    app::Autopilot pilot(5);
    // Ten seconds at 60 frames each. The autopilot acts before every frame, so its input is in
    // place when the frame reads it.
    for (int i = 0; i < 60 * 10; ++i) {
      pilot.before_frame(e);
      e.frame();
    }
    EXPECT_GE(p->hero_count(), 3u);
    EXPECT_LT(p->player_box, 500);
    room->destroy_player_objects(room->local_actor());
    frames(1);
  }
}

// ---------------------------------------------------------------- content

TEST(HudContent, TheTemplatesCarryWhatTheHudFillsIn) {
  Engine e(arena_config());
  set_up_engine(e);
  // Templates are spawned alone, without a room or a HUD, so a reference left unwired in the
  // content fails here and not as an empty button during play.
  SceneObject* b = e.spawn(UI_Hero::kButtonTemplate);
  ASSERT_NE(b, nullptr);
  const BtnHero* roster_button = b->get<BtnHero>();
  ASSERT_NE(roster_button, nullptr);
  EXPECT_NE(b->get<Button>(), nullptr);
  EXPECT_TRUE(roster_button->img_hero && roster_button->txt_hero && roster_button->txt_box && roster_button->img_delay);
  SceneObject* entry = e.spawn(UI_DelHero::kEntryTemplate);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->get<Button>(), nullptr);
  ASSERT_NE(entry->transform().child(0), nullptr);
  EXPECT_NE(entry->transform().child(0)->object().get<Image>(), nullptr);
  EXPECT_NE(e.spawn(UI_Hero::kMarkerTemplate), nullptr);
}

TEST(HudContent, TheArenaScenesButtonsReachTheHud) {
  Engine e(arena_config());
  set_up_engine(e);
  ASSERT_TRUE(e.load_scene_now("room_game"));
  UI_Hero* hud = UI_Hero::In(e);
  ASSERT_NE(hud, nullptr);
  for (int i = 0; i < 120 && !hud->player; ++i) e.frame();
  Player_Control* p = hud->player.get();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(hud->panel_hero && hud->txt_box && hud->txt_max && hud->slider_Hp && hud->btnScan && hud->Reward);
  EXPECT_TRUE(hud->txt_hp);
  EXPECT_EQ(hud->buttons().size(), 6u);
  auto click = [&](const char* path) {
    SceneObject* o = e.find(path);
    return o && o->get<Button>() && o->get<Button>()->click();
  };
  p->player_box = 20;
  ASSERT_TRUE(click("HUD/BtnScan"));
  EXPECT_EQ(p->player_box, 0);
  auto ads = std::make_shared<FakeAds>();
  e.singletons().set<AdPrompts>(ads);
  ASSERT_TRUE(click("HUD/BtnReward"));
  EXPECT_EQ(ads->dialog, tr(e, "arena.hud.health_question"));
  e.singletons().clear<AdPrompts>(ads.get());
  ASSERT_TRUE(click("HUD/BtnDelHero"));
  EXPECT_TRUE(e.find("HUD/PanelDelHero")->active());
  ASSERT_TRUE(click("HUD/PanelDelHero/BtnClose"));
  EXPECT_FALSE(e.find("HUD/PanelDelHero")->active());
}

}  // namespace
}  // namespace rf::test
