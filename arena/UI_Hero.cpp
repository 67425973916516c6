#include "arena/UI_Hero.h"

#include <algorithm>
#include <cmath>

#include "data/AdPrompts.h"
#include "arena/BtnHero.h"
#include "arena/Player_Control.h"
#include "arena/hero_picture.h"
#include "arena/test_mode.h"
#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_layout.h"
#include "platform/engine/ui_text.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {
namespace {

// Null without catalogue data or for an index outside it. The negative test must come before the
// cast, which would turn -1 into a huge index.
const herogame_data* entry(Engine& engine, int idd) {
  const Scr_GameData* data = Scr_GameData::In(engine);
  if (!data || idd < 0 || static_cast<size_t>(idd) >= data->hero_data.size()) return nullptr;
  return &data->hero_data[static_cast<size_t>(idd)];
}

void rearrange(SceneObject* panel) {
  if (GridLayout* grid = panel ? panel->get<GridLayout>() : nullptr) grid->arrange();
}

}  // namespace

UI_Hero* UI_Hero::In(const Engine& engine) { return engine.singletons().get<UI_Hero>(); }

void UI_Hero::on_create() {
  engine().singletons().set(this);
  expose("BtnScan", [this] { BtnScan(); });
  expose("AddHealth", [this] { AddHealth(); });
  build_roster();
}

void UI_Hero::on_destroy() { engine().singletons().clear(this); }

void UI_Hero::build_roster() {
  const Scr_GameData* data = Scr_GameData::In(engine());
  if (!data || !panel_hero) return;
  const int size = static_cast<int>(data->hero_data.size());
  PreferenceStore& prefs = engine().prefs();
  if (test_mode(engine()))
    for (int i = 0; i < size; ++i) addHero(i);
  for (int i = 0; i < kStartingHeroes; ++i) addHero(i);
  for (int i = 0; i < size; ++i)
    if (prefs.get_int(pref::hero(i)) == 1) addHero(i);
  if (prefs.has_key(pref::kReward) && prefs.get_int(pref::kReward) == 1)
    for (int i = 0; i < kRewardHeroes; ++i) addHero(i);
}

// Reads the panel's children anew on each call and skips those without a BtnHero, so there is no
// second list to keep in step.
std::vector<BtnHero*> UI_Hero::buttons() const {
  std::vector<BtnHero*> out;
  if (const SceneObject* panel = panel_hero.get())
    for (const Transform* child : panel->transform().children())
      if (BtnHero* b = child->object().get<BtnHero>()) out.push_back(b);
  return out;
}

void UI_Hero::addHero(int idd) {
  SceneObject* panel = panel_hero.get();
  const herogame_data* hero = entry(engine(), idd);
  if (!panel || !hero) return;
  const std::string picture = catalogue_picture(engine(), *hero);
  // Duplicates are recognised by picture, not by index.
  for (const BtnHero* b : buttons())
    if (const Image* img = b->img_hero.get(); img && img->sprite == picture) return;
  SceneObject* made = engine().spawn(kButtonTemplate);
  BtnHero* button = made ? made->get<BtnHero>() : nullptr;
  if (!button) {
    if (made) engine().destroy(made);
    return;
  }
  made->transform().set_parent(&panel->transform(), false);
  button->idd = idd;
  if (Image* img = button->img_hero.get()) img->sprite = picture;
  // The label names the key that works for this button, which goes by position.
  const size_t position = static_cast<size_t>(made->transform().sibling_index());
  if (TextLabel* t = button->txt_hero.get())
    t->text = BtnHero::key_label(BtnHero::key_for_position(Scr_GameData::In(engine())->KeyHero, position),
                                 tr(engine(), "arena.hud.key_alpha"));
  if (TextLabel* t = button->txt_box.get()) t->text = std::to_string(hero->box);
  if (Button* click = made->get<Button>()) click->add_listener([this, idd] { CreHero(idd); });
  rearrange(panel);
}

bool UI_Hero::affordable(int idd) {
  const Player_Control* avatar = player.get();
  const herogame_data* hero = entry(engine(), idd);
  if (!avatar || !hero || !avatar->hero_container()) return false;
  return avatar->hero_count() < static_cast<size_t>(Player_Control::kMaxHeroes) && avatar->player_box >= hero->box;
}

std::string UI_Hero::health_text(float hp, float hp_max) {
  auto whole = [](float v, bool up) -> long {
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -1e9f, 1e9f);
    return static_cast<long>(up ? std::ceil(v) : std::round(v));
  };
  return std::to_string(std::max(whole(hp, true), 0L)) + "/" + std::to_string(whole(hp_max, false));
}

void UI_Hero::CreHero(int idd) {
  Player_Control* avatar = player.get();
  const herogame_data* hero = entry(engine(), idd);
  if (!avatar || !hero || !affordable(idd)) return;
  Transform* container = avatar->hero_container();
  const std::vector<BtnHero*> roster = buttons();
  const bool ready = std::any_of(roster.begin(), roster.end(), [idd](const BtnHero* b) { return b->idd == idd && b->ready(); });
  if (!ready) return;
  room::RoomClient* rc = room();
  const room::NetworkView* me = avatar->view();
  if (!rc || !me) return;
  // The unit finds its owner through the avatar's identity number on every peer.
  SceneObject* unit = rc->instantiate(hero->unit_template(), {500, 500, 0}, Quat::identity(), 0, {me->id()});
  if (!unit) return;  // not in a room: nothing was built, so nothing is charged
  avatar->player_box -= hero->box;
  unit->transform().set_parent(container, false);
  for (BtnHero* b : roster)
    if (b->idd == idd) b->setTime();
}

void UI_Hero::BtnScan() {
  Player_Control* avatar = player.get();
  if (!avatar) return;
  // With 20 points the scan goes ahead and leaves 0; with 19 it only logs.
  if (avatar->player_box < kScanCost) {
    engine().log().info("box不足,无法扫描");
    return;
  }
  // Paid before the search, so a scan costs its points even when nobody else is found.
  avatar->player_box -= kScanCost;
  const std::vector<SceneObject*> found = engine().find_with_tag("Player");
  engine().log().info("arrayLenght: " + std::to_string(found.size()));
  for (SceneObject* o : found)
    if (o != &avatar->object()) mark(*o);
}

void UI_Hero::mark(SceneObject& target) {
  SceneObject* marker = engine().spawn(kMarkerTemplate, target.transform().position(), Quat::identity());
  if (!marker) return;
  marker->transform().set_parent(&target.transform(), true);  // follows its target
  engine().log().info("生成:" + marker->name());
  engine().destroy(marker, kMarkerSeconds);
}

void UI_Hero::AddHealth() {
  // The HUD may be gone (scene changed) or the avatar dead when the reward arrives: then it is dropped.
  ad_prompts(engine()).ShowRewardPanel(tr(engine(), "arena.hud.health_question"), [hud = Ref<UI_Hero>(this)] {
    UI_Hero* h = hud.get();
    Player_Control* avatar = h ? h->player.get() : nullptr;
    if (!avatar) return;
    h->engine().log().info("增加生命值");
    avatar->player_hp += kRewardHealth;  // no clamp: health may stand above the maximum
  });
}

void UI_Hero::on_frame() {
  const Player_Control* avatar = player.get();
  if (!avatar) return;
  if (TextLabel* t = txt_max.get()) t->text = std::to_string(avatar->hero_count()) + kHeroCountSuffix;
  if (TextLabel* t = txt_score.get()) t->text = std::to_string(avatar->player_score);
  if (TextLabel* t = txt_box.get()) t->text = std::to_string(avatar->player_box);
  if (Slider* s = slider_Hp.get()) s->set_value(avatar->player_hpmax > 0 ? avatar->player_hp / avatar->player_hpmax : 0);
  if (TextLabel* t = txt_hp.get()) t->text = health_text(avatar->player_hp, avatar->player_hpmax);
}

}  // namespace rf
