#include "arena/register_arena.h"

#include "arena/AI_Control.h"
#include "arena/BGM.h"
#include "arena/BtnHero.h"
#include "arena/Control_Amm.h"
#include "arena/Control_Map.h"
#include "arena/Disable.h"
#include "arena/FollowTarget.h"
#include "arena/GameOver.h"
#include "arena/GameWin.h"
#include "arena/Hero_Control.h"
#include "arena/Pause.h"
#include "arena/MiniMap.h"
#include "arena/MiniMapMarkers.h"
#include "arena/Player_Control.h"
#include "arena/QuitConfirm.h"
#include "arena/ProjectileRenderer.h"
#include "arena/ProjectileTrail.h"
#include "arena/ScrAmm.h"
#include "arena/ScrBox.h"
#include "arena/Scr_logo.h"
#include "arena/SetTargetFrameRate.h"
#include "arena/Table.h"
#include "arena/Translate.h"
#include "arena/UI_DelHero.h"
#include "arena/UI_Game.h"
#include "arena/UI_Hero.h"
#include "arena/UI_Hint.h"
#include "arena/plat.h"
#include "platform/physics/proximity_sensor.h"

namespace rf {
namespace {

// The fields avatars and bots share.
void read_collector(Collector& c, FieldReader& r) {
  r.read("player_name", c.player_name);
  r.read("player_score", c.player_score);
  r.read("player_box", c.player_box);
  r.read("player_hp", c.player_hp);
  r.read("player_hpmax", c.player_hpmax);
  r.read("hero", c.hero);
  r.read("anim", c.anim);
  r.read("eff_bome", c.eff_bome);
  r.read("canvac", c.canvac);
  r.read("txt_name", c.txt_name);
}

void read_player(Player_Control& p, FieldReader& r) {
  read_collector(p, r);
  r.read("player_speed", p.player_speed);
  r.read("angel_move", p.angel_move);
}

// The shared collector fields come first, then those that steer the bot. The layer mask has a read
// call of its own instead of the plain one.
void read_bot(AI_Control& a, FieldReader& r) {
  read_collector(a, r);
  r.read("player_speed", a.player_speed);
  r.read("move_tranform", a.move_tranform);
  r.read("size", a.size);
  r.read_layer_mask("layer_mask", a.layer_mask);
  r.read("mode_ai", a.mode_ai);
  r.read("sensor", a.sensor);
}

// Without the field the type stays as it was. A word other than the three known ones is reported
// and also leaves it unchanged, and the comparison is case-sensitive, so "Gun" is refused.
void read_hero_type(FieldReader& r, heroType& out) {
  std::string kind;
  if (!r.has("hero_type")) return;
  r.read("hero_type", kind);
  if (kind == "none")
    out = heroType::none;
  else if (kind == "block")
    out = heroType::block;
  else if (kind == "gun")
    out = heroType::gun;
  else
    r.fail("hero_type", "expected \"none\", \"block\" or \"gun\"");
}

void read_hero(Hero_Control& h, FieldReader& r) {
  r.read("hero_order", h.hero_order);
  read_hero_type(r, h.hero_type);
  r.read("hero_hp", h.hero_hp);
  r.read("hero_delay", h.hero_delay);
  r.read("objAmm", h.objAmm);
  r.read("MakeGun", h.MakeGun);
  r.read("eff_bome", h.eff_bome);
  // Zero is accepted; only a negative delay is refused.
  if (h.hero_delay < 0) r.fail("hero_delay", "must not be negative");
  // Needs hero_type and objAmm both read by now. Block heroes and heroes without a type may leave
  // the template out.
  if (h.hero_type == heroType::gun && h.objAmm.empty()) r.fail("objAmm", "a gun hero needs a bullet template");
}

void read_bullet(ScrAmm& a, FieldReader& r) {
  r.read("hp", a.hp);
  r.read("atk", a.atk);
  r.read("speed", a.speed);
  r.read("effBome", a.effBome);
}

void read_spawner(Control_Map& m, FieldReader& r) {
  // The scene always says how many fighters it holds.
  r.require("maxAI_Online");
  r.require("maxAI_Offline");
  r.read("maxAI_Online", m.maxAI_Online);
  r.read("maxAI_Offline", m.maxAI_Offline);
  if (m.maxAI_Online < 0) r.fail("maxAI_Online", "must not be negative");
  if (m.maxAI_Offline < 0) r.fail("maxAI_Offline", "must not be negative");
}

// Match outcome and scoreboard.
void read_outcome(GameWin& g, FieldReader& r) {
  r.read("timeText", g.timeText);
  r.read("rewardText", g.rewardText);
  r.read("targetText", g.targetText);
  r.read("winPanel", g.winPanel);
  r.read("failPanel", g.failPanel);
  r.read("failText", g.failText);
}

void read_scoreboard(Table& t, FieldReader& r) {
  r.read("info_player_obj", t.info_player_obj);
  r.read("top", t.top);
  if (t.info_player_obj.empty()) r.fail("info_player_obj", "the scoreboard needs at least one row");
  // With 3 rows, top may be 0 to 3, and 4 is refused. The sign is tested first, so the cast to
  // size_t only sees values from 0 up.
  if (t.top < 0 || static_cast<size_t>(t.top) > t.info_player_obj.size())
    r.fail("top", "must be from 0 to the number of rows");
}

// --- the hero roster HUD ---
void read_hud(UI_Hero& u, FieldReader& r) {
  r.read("panel_hero", u.panel_hero);
  r.read("panel_end", u.panel_end);
  r.read("txt_score", u.txt_score);
  r.read("txt_box", u.txt_box);
  r.read("txt_max", u.txt_max);
  r.read("slider_Hp", u.slider_Hp);
  r.read("txt_hp", u.txt_hp);
  r.read("btnScan", u.btnScan);
  r.read("Reward", u.Reward);
}

void read_roster_button(BtnHero& b, FieldReader& r) {
  r.read("idd", b.idd);
  r.read("img_hero", b.img_hero);
  r.read("txt_hero", b.txt_hero);
  r.read("txt_box", b.txt_box);
  r.read("Key", b.Key);
  r.read("img_delay", b.img_delay);
  r.read("txt_delay", b.txt_delay);
}

void register_hud(ComponentRegistry& registry) {
  registry.add<UI_Hero>("UI_Hero", read_hud);
  registry.add<BtnHero>("BtnHero", read_roster_button);
  registry.add<UI_DelHero>("UI_DelHero", [](UI_DelHero& d, FieldReader& r) { r.read("tac_hero", d.tac_hero); });
  registry.add<UI_Game>("UI_Game");
}
// --- end of the hero roster HUD ---

// --- first-match hints ---
void read_hints(UI_Hint& h, FieldReader& r) {
  r.require("panel");
  r.read("panel", h.panel);
  r.read("covered_by", h.covered_by);
  r.read("txt_hint", h.txt_hint);
  r.read("dismiss_keys", h.dismiss_keys);
  const std::pair<const char*, float*> times[] = {{"first_delay", &h.first_delay}, {"gap", &h.gap},
                                                  {"min_seconds", &h.min_seconds}, {"max_seconds", &h.max_seconds},
                                                  {"fire_seconds", &h.fire_seconds}, {"scan_idle", &h.scan_idle}};
  for (const auto& [key, value] : times) {
    r.read(key, *value);
    if (!(*value >= 0 && *value <= 3600)) r.fail(key, "expected seconds from 0 to 3600");
  }
}
// --- end of first-match hints ---

// --- ambient behaviours ---
void read_frame_rate(SetTargetFrameRate& s, FieldReader& r) {
  r.read("targetFrameRate", s.targetFrameRate);
  if (s.targetFrameRate < 1 || s.targetFrameRate > DisplaySettings::kMaxTargetFrameRate)
    r.fail("targetFrameRate", "must be from 1 to " + std::to_string(DisplaySettings::kMaxTargetFrameRate));
}

void register_ambient(ComponentRegistry& registry) {
  registry.add<Translate>("Translate");
  registry.add<Disable>("Disable");
  registry.add<Pause>("Pause");
  registry.add<BGM>("BGM");
  registry.add<SetTargetFrameRate>("SetTargetFrameRate", read_frame_rate);
  registry.add<Scr_logo>("Scr_logo");
  registry.add<plat>("plat");
}
// --- end of ambient behaviours ---
// --- projectile renderer and minimap ---
void read_projectile_renderer(ProjectileRenderer& p, FieldReader& r) {
  r.read("mesh", p.mesh);
  r.read("material", p.material.sprite);
  std::vector<float> c;
  r.read("material_color", c);
  if (!c.empty() && c.size() != 3 && c.size() != 4) r.fail("material_color", "expected [r, g, b] or [r, g, b, a]");
  if (!c.empty()) p.material.color = {c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0f};
  r.read("life", p.life);
  r.read("speed", p.speed);
  r.read("damage", p.damage);
}

void read_trail(ProjectileTrail& t, FieldReader& r) {
  r.read("renderer", t.renderer);
  r.read("tag", t.tag);
  r.read("every_frames", t.every_frames);
  r.read("spark_scale", t.spark_scale);
  // Read through a signed int, starting from the current value, because size_t cannot hold a
  // negative number: -1 would turn into a huge limit instead of being caught below.
  int max_live = static_cast<int>(t.max_live);
  r.read("max_live", max_live);
  if (t.every_frames < 1) r.fail("every_frames", "must be at least 1");
  if (max_live < 0) r.fail("max_live", "must not be negative");
  t.max_live = static_cast<size_t>(max_live);
}

void read_minimap(MiniMap& m, FieldReader& r) {
  r.read("rawimage", m.rawimage);
  r.read("cam", m.cam);
}
// --- end of projectile renderer and minimap ---

}  // namespace

void register_arena_components(ComponentRegistry& registry) {
  registry.add<Player_Control>("Player_Control", read_player);
  registry.add<AI_Control>("AI_Control", read_bot);
  registry.add<FollowTarget>("FollowTarget",
                             [](FollowTarget& f, FieldReader& r) { r.read("smoothTime", f.smoothTime); });
  registry.add<Hero_Control>("Hero_Control", read_hero);
  registry.add<ScrAmm>("ScrAmm", read_bullet);
  registry.add<ScrBox>("ScrBox");
  registry.add<Control_Amm>("Control_Amm", [](Control_Amm& c, FieldReader& r) { r.read_layer_mask("layer", c.layer); });
  registry.add<Control_Map>("Control_Map", read_spawner);
  register_hud(registry);
  registry.add<UI_Hint>("UI_Hint", read_hints);
  registry.add<GameWin>("GameWin", read_outcome);
  registry.add<GameOver>("GameOver");
  registry.add<QuitConfirm>("QuitConfirm", [](QuitConfirm& q, FieldReader& r) { r.read("panel", q.panel); });
  registry.add<Table>("Table", read_scoreboard);
  register_ambient(registry);
  registry.add<ProjectileRenderer>("ProjectileRenderer", read_projectile_renderer);
  registry.add<ProjectileTrail>("ProjectileTrail", read_trail);
  registry.add<MiniMap>("MiniMap", read_minimap);
  registry.add<MiniMapMarkers>("MiniMapMarkers", [](MiniMapMarkers& m, FieldReader& r) {
    r.read("picture", m.picture);
    r.read("cam", m.cam);
    r.read("every_frames", m.every_frames);
    if (m.every_frames < 1) r.fail("every_frames", "must be at least 1");
  });
}

// The names come from the constants of the classes that use them, so a changed constant is
// followed here without an edit. A further template made by fixed name has to be added by hand.
std::vector<std::string> arena_spawned_templates() {
  return {Control_Map::kBotTemplate, Control_Map::kBoxTemplate,  Player_Control::kMakeTemplate,
          UI_Hero::kButtonTemplate,  UI_DelHero::kEntryTemplate, UI_Hero::kMarkerTemplate};
}

}  // namespace rf
