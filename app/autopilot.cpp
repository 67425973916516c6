#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arena/GameWin.h"
#include "arena/BtnHero.h"
#include "arena/Player_Control.h"
#include "arena/ScrBox.h"
#include "arena/UI_Hero.h"
#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "lobby/Connect_Lobby.h"
#include "lobby/UI_Login.h"
#include "platform/engine/camera.h"

namespace rf::app {
namespace {

constexpr uint64_t kSeedSalt = 0x9e3779b97f4a7c15ULL;  // keeps the pilot's draws apart from the game's
constexpr float kArrived = 0.5f;
constexpr int kWanderRange = 180;

const Player_Control* local_avatar(Engine& engine) {
  if (const UI_Hero* hud = UI_Hero::In(engine))
    if (const Player_Control* p = hud->player.get()) return p;
  const Player_Control* found = nullptr;
  engine.for_each_behaviour([&](Behaviour& b) {
    if (auto* p = dynamic_cast<const Player_Control*>(&b);
        p && !found && p->owned_here() && !p->object().marked_for_destroy())
      found = p;
  });
  return found;
}

// The nearest active object with `tag`, other than `self`, within `range`; null when none.
SceneObject* nearest(Engine& engine, const char* tag, const SceneObject& self, float range) {
  SceneObject* best = nullptr;
  float best_d = range;
  const Vec3 here = self.transform().position();
  for (SceneObject* o : engine.find_with_tag(tag)) {
    if (o == &self || o->marked_for_destroy()) continue;
    if (const ScrBox* box = o->get<ScrBox>(); box && box->broken()) continue;
    const float d = planar_distance(here, o->transform().position());
    if (d < best_d) {
      best_d = d;
      best = o;
    }
  }
  return best;
}

// The first button under `root` wired to the content action `action`.
Button* button_for(SceneObject& root, std::string_view action) {
  if (Button* b = root.get<Button>(); b && root.active())
    for (const ActionTarget& a : b->actions)
      if (a.action == action) return b;
  for (Transform* child : root.transform().children())
    if (Button* b = button_for(child->object(), action)) return b;
  return nullptr;
}

Button* button_for(Engine& engine, std::string_view action) {
  for (SceneObject* root : engine.roots())
    if (Button* b = button_for(*root, action)) return b;
  return nullptr;
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

Autopilot::Autopilot(uint64_t seed, AutopilotSettings settings) : settings_(settings), random_(seed ^ kSeedSalt) {}

void Autopilot::before_frame(Engine& engine) {
  if (engine.scenes_loaded().size() != scenes_seen_) entered_scene(engine);
  if (Connect_Lobby::In(engine)) {
    lobby(engine);
    return;
  }
  if (answer_outcome(engine)) {
    release(engine);
    return;
  }
  const Player_Control* avatar = local_avatar(engine);
  if (!avatar) {
    release(engine);
    return;
  }
  const double now = engine.clock().time();
  const bool goal_gone = !goal_object_.id().is_null() && !goal_object_;  // the box it headed for broke
  if (now >= next_plan_ || goal_gone) plan(engine, *avatar, now);
  steer(engine, *avatar);
  aim(engine);
  build(engine, *avatar, now);
  leave_early(engine);
}

void Autopilot::entered_scene(Engine& engine) {
  scenes_seen_ = engine.scenes_loaded().size();
  scene_since_ = engine.clock().unscaled_time();
  match_since_ = engine.clock().time();
  lobby_done_ = exit_pressed_ = false;
  stay_ = -1;
  if (engine.scene_name() != "room_game") return;
  // Matches alternate: one to the level's end, the next left early through the exit button.
  if (++matches_ % 2 == 0) {
    const int lo = static_cast<int>(settings_.leave_after_min), hi = static_cast<int>(settings_.leave_after_max);
    stay_ = static_cast<float>(random_.range(lo, std::max(hi, lo + 1)));
  }
}

void Autopilot::leave_early(Engine& engine) {
  if (stay_ < 0 || exit_pressed_ || engine.clock().time() - match_since_ < stay_) return;
  if (Button* exit = button_for(engine, "Btn_Exit")) exit_pressed_ = exit->click();
}

void Autopilot::lobby(Engine& engine) {
  const double now = engine.clock().unscaled_time();
  if (lobby_done_ || log_in(engine, now) || now - scene_since_ < settings_.lobby_seconds) return;
  lobby_done_ = true;
  Connect_Lobby* lobby = Connect_Lobby::In(engine);
  const Scr_GameData* data = Scr_GameData::In(engine);
  SceneObject* shop = lobby->contac_buyHero.get();
  if (data && shop && settings_.buy_one_in > 0 && random_.range(0, settings_.buy_one_in) == 0) {
    // A shop entry's place among the container's children is its catalogue index.
    const int gold = engine.prefs().get_int(pref::kGold);
    const auto& entries = shop->transform().children();
    for (size_t i = 0; i < entries.size() && i < data->hero_data.size(); ++i) {
      if (engine.prefs().get_int(pref::hero(static_cast<int>(i))) != 0 || data->hero_data[i].gold > gold) continue;
      if (Button* b = entries[i]->object().get<Button>(); b && b->click()) break;
    }
  }
  if (Button* play = button_for(engine, "Btn_Play")) play->click();
}

bool Autopilot::log_in(Engine& engine, double now) {
  if (settings_.login.empty() || login_step_ >= 3) return false;
  UI_Login* panel = UI_Login::In(engine);
  const auto colon = settings_.login.find(':');
  if (!panel || !panel->registerUsername || !panel->registerPassword || colon == std::string::npos) {
    login_step_ = 3;
    return false;
  }
  const std::string message = panel->registerError ? panel->registerError->text : std::string();
  auto press = [&](std::string_view action) {
    Button* b = button_for(engine, action);
    if (b) b->click();
    login_since_ = now;
    return b != nullptr;
  };
  if (login_step_ == 0) {
    panel->registerUsername->set_text(settings_.login.substr(0, colon));
    panel->registerPassword->set_text(settings_.login.substr(colon + 1));
    login_step_ = press("UserRegister") ? 1 : 3;
    return login_step_ < 3;
  }
  const bool timed_out = now - login_since_ > settings_.login_seconds;
  if (message == UI_Login::kLoginSuccess || starts_with(message, UI_Login::kLoginFailed)) {
    login_step_ = 3;  // a registration logs in by itself
    return false;
  }
  if (login_step_ == 1 && (starts_with(message, UI_Login::kRegisterFailed) || timed_out)) {
    // Most likely the account exists already: log in with the same fields.
    login_step_ = press("UserLogin") ? 2 : 3;
    return login_step_ < 3;
  }
  if (timed_out) login_step_ = 3;
  return login_step_ < 3;
}

bool Autopilot::reached(const Player_Control& avatar) const {
  return planar_distance(goal_, avatar.transform().position()) < kArrived;
}

void Autopilot::plan(Engine& engine, const Player_Control& avatar, double now) {
  next_plan_ = now + settings_.replan_seconds;
  const SceneObject& self = avatar.object();
  opponent_ = ObjectRef();
  if (SceneObject* o = nearest(engine, "Player", self, settings_.fire_range)) opponent_ = o->ref();
  near_box_ = ObjectRef();
  if (SceneObject* b = nearest(engine, ScrBox::kTag, self, settings_.box_fire_range)) near_box_ = b->ref();
  if (now < wander_until_ && !reached(avatar)) return;  // keep wandering a while after giving up a goal
  if (const SceneObject* o = opponent_.get(); o && avatar.hero_count() >= static_cast<size_t>(settings_.chase_heroes)) {
    // Strong enough: close in on the opponent, stopping at a stand-off distance.
    const Vec3 at = o->transform().position();
    const Vec3 away = avatar.transform().position() - at;
    const float len = std::max(std::hypot(away.x, away.y), 1e-3f);
    goal_ = at + away * (settings_.stand_off / len);
    goal_object_ = ObjectRef();
    return;
  }
  SceneObject* box = nearest(engine, ScrBox::kTag, self, std::numeric_limits<float>::max());
  if (!box) {
    if (goal_object_ || reached(avatar)) goal_ = wander_point();
    goal_object_ = ObjectRef();
    return;
  }
  if (box->ref() == goal_object_ && now - goal_since_ > settings_.stuck_seconds) {
    wander_until_ = now + settings_.wander_seconds;
    goal_ = wander_point();
    goal_object_ = ObjectRef();
    return;
  }
  if (!(box->ref() == goal_object_)) {
    goal_object_ = box->ref();
    goal_since_ = now;
  }
  goal_ = box->transform().position();
}

Vec3 Autopilot::wander_point() {
  const int x = random_.range(-kWanderRange, kWanderRange);
  const int y = random_.range(-kWanderRange, kWanderRange);
  return {static_cast<float>(x), static_cast<float>(y), 0};
}

void Autopilot::steer(Engine& engine, const Player_Control& avatar) {
  const Vec3 d = goal_ - avatar.transform().position();
  const float len = std::hypot(d.x, d.y);
  Input& in = engine.input();
  // A unit direction: diagonal input is no faster than straight.
  in.set_axis("Horizontal", len < kArrived ? 0 : d.x / len);
  in.set_axis("Vertical", len < kArrived ? 0 : d.y / len);
}

void Autopilot::aim(Engine& engine) {
  Input& in = engine.input();
  const SceneObject* target = opponent_.get();
  if (!target) target = near_box_.get();
  const Camera* camera = engine.main_camera();
  if (camera) in.set_mouse_position(camera->world_to_screen(target ? target->transform().position() : goal_));
  in.set_button("Fire1", target != nullptr && camera != nullptr);
}

void Autopilot::build(Engine& engine, const Player_Control& avatar, double now) {
  if (now < next_build_) return;
  next_build_ = now + settings_.build_seconds;
  const UI_Hero* hud = UI_Hero::In(engine);
  const Scr_GameData* data = Scr_GameData::In(engine);
  if (!hud || !data || avatar.hero_count() >= static_cast<size_t>(Player_Control::kMaxHeroes)) return;
  // Ready buttons it can afford, among the first ones of the roster.
  std::vector<BtnHero*> choices;
  const std::vector<BtnHero*> roster = hud->buttons();
  for (size_t i = 0; i < roster.size() && i < static_cast<size_t>(std::max(settings_.roster_keys, 0)); ++i) {
    BtnHero* b = roster[i];
    const bool known = b->idd >= 0 && static_cast<size_t>(b->idd) < data->hero_data.size();
    if (known && b->ready() && avatar.player_box >= data->hero_data[static_cast<size_t>(b->idd)].box) choices.push_back(b);
  }
  if (choices.empty()) return;
  BtnHero* pick = choices[static_cast<size_t>(random_.range(0, static_cast<int>(choices.size())))];
  // A person presses the button's key, or clicks a button that has none.
  if (pick->Key != KeyCode::None)
    engine.input().tap_key(pick->Key);
  else if (Button* button = pick->object().get<Button>())
    button->click();
}

bool Autopilot::answer_outcome(Engine& engine) {
  const GameWin* outcome = GameWin::registered(engine);
  SceneObject* panel = nullptr;
  if (outcome && outcome->winFlag) panel = outcome->winPanel.get();
  if (!panel && outcome && outcome->failFlag) panel = outcome->failPanel.get();
  if (!panel || !panel->active()) {
    open_panel_ = ObjectRef();
    return false;
  }
  const double now = engine.clock().unscaled_time();
  if (!(panel->ref() == open_panel_)) {
    open_panel_ = panel->ref();
    panel_since_ = now;
  }
  // The clock is paused under the panel: wait on real time, then click its button.
  if (now - panel_since_ >= settings_.answer_seconds)
    if (Button* button = panel->get_in_children<Button>()) button->click();
  return true;
}

void Autopilot::release(Engine& engine) {
  Input& in = engine.input();
  in.set_axis("Horizontal", 0);
  in.set_axis("Vertical", 0);
  in.set_button("Fire1", false);
}

}  // namespace rf::app
