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

}  // namespace

Autopilot::Autopilot(uint64_t seed, AutopilotSettings settings) : settings_(settings), random_(seed ^ kSeedSalt) {}

void Autopilot::before_frame(Engine& engine) {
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
