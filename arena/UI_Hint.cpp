#include "arena/UI_Hint.h"

#include <limits>

#include "arena/BtnHero.h"
#include "arena/GameWin.h"
#include "arena/Player_Control.h"
#include "arena/UI_Hero.h"
#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_text.h"

namespace rf {
namespace {

// Whether a catalogue entry's unit shoots, as its template says.
bool shoots(Engine& engine, const herogame_data& entry) {
  try {
    const nlohmann::json& tree = engine.content().template_tree(entry.unit_template());
    for (const nlohmann::json& c : tree.value("components", nlohmann::json::array()))
      if (c.is_object() && c.value("type", "") == "Hero_Control") return c.value("hero_type", "") == "gun";
  } catch (const std::exception&) {
  }
  return false;
}

// A key as a person reads it: the top-row digits by their digit, others by name.
std::string key_text(KeyCode key) {
  if (key == KeyCode::None) return {};
  const std::string_view name = key_name(key);
  constexpr std::string_view digit_prefix = "Alpha";
  if (name.substr(0, digit_prefix.size()) == digit_prefix) return std::string(name.substr(digit_prefix.size()));
  return std::string(name);
}

bool touch_platform(const Engine& engine) {
  return engine.platform() == PlatformKind::android || engine.platform() == PlatformKind::ios;
}

}  // namespace

UI_Hint* UI_Hint::In(const Engine& engine) { return engine.singletons().get<UI_Hint>(); }

void UI_Hint::on_create() {
  engine().singletons().set(this);
  expose("Dismiss", [this] { Dismiss(); });
  if (SceneObject* p = panel.get()) p->set_active(false);
}

void UI_Hint::on_destroy() { engine().singletons().clear(this); }

void UI_Hint::on_start() {
  seen_ = engine().prefs().get_int(pref::kHints);
  listen_to_scan();
}

void UI_Hint::listen_to_scan() {
  const UI_Hero* hud = UI_Hero::In(engine());
  SceneObject* scan = hud ? hud->btnScan.get() : nullptr;
  Button* button = scan ? scan->get<Button>() : nullptr;
  if (!button) return;
  button->add_listener([self = Ref<UI_Hint>(this)] {
    if (UI_Hint* h = self.get()) h->scanned_ = true;
  });
}

void UI_Hint::remember(Hint h) {
  if (seen(h)) return;
  seen_ |= bit(h);
  // A failed write keeps the hint seen for this run; the store has said why.
  if (!engine().prefs().set_int(pref::kHints, seen_))
    engine().log().info("hints not saved: \"" + std::string(kIds[static_cast<size_t>(h)]) + "\" may show again");
}

void UI_Hint::Dismiss() {
  if (current_ >= 0) close(engine().clock().time());
}

void UI_Hint::close(double now) {
  current_ = -1;
  next_at_ = now + gap;
  if (SceneObject* p = panel.get()) p->set_active(false);
}

bool UI_Hint::cheapest_hero(std::string& key, int& cost) const {
  if (!cheapest_) find_cheapest_hero();
  const BtnHero* best = cheapest_.get();
  if (!best) return false;
  key = key_text(best->Key);  // read now: a button takes its key when it starts
  cost = cheapest_cost_;
  return true;
}

void UI_Hint::find_cheapest_hero() const {
  const UI_Hero* hud = UI_Hero::In(engine());
  const Scr_GameData* data = Scr_GameData::In(engine());
  if (!hud || !data) return;
  BtnHero* best = nullptr;
  bool best_shoots = false;
  int best_cost = std::numeric_limits<int>::max();
  for (BtnHero* b : hud->buttons()) {
    if (b->idd < 0 || static_cast<size_t>(b->idd) >= data->hero_data.size()) continue;
    const herogame_data& entry = data->hero_data[static_cast<size_t>(b->idd)];
    const bool gun = shoots(engine(), entry);
    // A shooter beats any shield: the first hero should fight.
    if (best && (best_shoots && !gun)) continue;
    if (best && best_shoots == gun && entry.box >= best_cost) continue;
    best = b;
    best_shoots = gun;
    best_cost = entry.box;
  }
  if (!best) return;
  cheapest_ = Ref<BtnHero>(best);
  cheapest_cost_ = best_cost;
}

std::string UI_Hint::text_for(Hint h) const {
  const Engine& e = engine();
  const bool touch = touch_platform(e);
  switch (h) {
    case Hint::boxes:
      return tr(e, "arena.hint.boxes");
    case Hint::build: {
      std::string key;
      int cost = 0;
      cheapest_hero(key, cost);
      const std::string price = std::to_string(cost);
      // Without a key to name (a touch screen, or a button past the keyed ones) a tap is the way.
      if (touch || key.empty()) return tr(e, "arena.hint.build_touch", {price});
      return tr(e, "arena.hint.build", {key, price});
    }
    case Hint::fire:
      return touch ? tr(e, "arena.hint.fire_touch") : tr(e, "arena.hint.fire");
    case Hint::scan:
      return tr(e, "arena.hint.scan");
  }
  return {};
}

bool UI_Hint::opponent_on_screen(const Player_Control& avatar) const {
  const Camera* camera = engine().main_camera();
  if (!camera) return false;
  for (const SceneObject* o : engine().find_with_tag("Player")) {
    if (o == &avatar.object() || o->marked_for_destroy()) continue;
    const Vec2 at = camera->world_to_screen(o->transform().position());
    if (at.x >= 0 && at.y >= 0 && at.x <= camera->screen_width && at.y <= camera->screen_height) return true;
  }
  return false;
}

void UI_Hint::track(const Player_Control& avatar, double now, float dt) {
  if (first_score_ < 0) {
    first_score_ = avatar.player_score;
    opponent_seen_at_ = now;
    next_at_ = now + first_delay;
  }
  if (avatar.hero_count() > 0 && avatar.firing()) fired_with_heroes_ += dt;
  if (!seen(Hint::scan) && opponent_on_screen(avatar)) opponent_seen_at_ = now;
}

bool UI_Hint::learned(Hint h, const Player_Control& avatar) const {
  switch (h) {
    case Hint::boxes:
      return avatar.player_score > first_score_;
    case Hint::build:
      return avatar.hero_count() > 0;
    case Hint::fire:
      return fired_with_heroes_ >= fire_seconds;
    case Hint::scan:
      return scanned_;
  }
  return false;
}

bool UI_Hint::moment(Hint h, const Player_Control& avatar, double now) const {
  switch (h) {
    case Hint::boxes:
      return true;
    case Hint::build: {
      std::string key;
      int cost = 0;
      return avatar.hero_count() == 0 && cheapest_hero(key, cost) && avatar.player_box >= cost;
    }
    case Hint::fire:
      return avatar.hero_count() > 0;
    case Hint::scan:
      return avatar.hero_count() > 0 && avatar.player_box >= UI_Hero::kScanCost && now - opponent_seen_at_ >= scan_idle;
  }
  return false;
}

void UI_Hint::show(Hint h, double now) {
  current_ = static_cast<int>(h);
  shown_at_ = now;
  shown_.emplace_back(kIds[static_cast<size_t>(h)]);
  remember(h);  // shown once: a hint seen is a hint the profile keeps
  if (TextLabel* t = txt_hint.get()) t->text = text_for(h);
  if (SceneObject* p = panel.get()) p->set_active(true);
}

void UI_Hint::on_frame() {
  if (current_ < 0 && seen_ == (1 << kHints) - 1) return;  // a profile that knows it all
  const UI_Hero* hud = UI_Hero::In(engine());
  const Player_Control* avatar = hud ? hud->player.get() : nullptr;
  const SceneObject* end_panel = hud ? hud->panel_end.get() : nullptr;
  const GameWin* outcome = GameWin::registered(engine());
  const bool over = (end_panel && end_panel->active()) || (outcome && (outcome->winFlag || outcome->failFlag));
  const double now = engine().clock().time();
  if (!avatar || over) {
    if (current_ >= 0) close(now);
    return;
  }
  if (covered()) {
    wait_covered();
    return;
  }
  if (SceneObject* p = panel.get(); p && current_ >= 0 && !p->active()) p->set_active(true);
  track(*avatar, now, engine().clock().delta());
  if (current_ >= 0)
    keep_or_close(*avatar, now);
  else
    show_next(*avatar, now);
}

bool UI_Hint::covered() const {
  if (engine().clock().time_scale() <= 0) return true;
  for (const ObjectRef& r : covered_by)
    if (const SceneObject* o = r.get(); o && o->active()) return true;
  return false;
}

void UI_Hint::wait_covered() {
  if (current_ < 0) return;
  if (SceneObject* p = panel.get()) p->set_active(false);
  // Time out of sight does not count as time up.
  shown_at_ += engine().clock().delta();
}

void UI_Hint::keep_or_close(const Player_Control& avatar, double now) {
  const double up = now - shown_at_;
  bool key = false;
  for (KeyCode k : dismiss_keys) key = key || engine().input().key_down(k);
  if (key || up >= max_seconds || (up >= min_seconds && learned(static_cast<Hint>(current_), avatar))) close(now);
}

void UI_Hint::show_next(const Player_Control& avatar, double now) {
  for (int i = 0; i < kHints; ++i) {
    const Hint h = static_cast<Hint>(i);
    if (!seen(h) && learned(h, avatar)) remember(h);  // done before it came up: no need to say it
  }
  if (now < next_at_) return;
  for (int i = 0; i < kHints; ++i) {
    const Hint h = static_cast<Hint>(i);
    if (seen(h) || !moment(h, avatar, now)) continue;
    show(h, now);
    return;
  }
}

}  // namespace rf
