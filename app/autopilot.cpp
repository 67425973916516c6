#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arena/BtnHero.h"
#include "arena/GameWin.h"
#include "arena/Hero_Control.h"
#include "arena/Player_Control.h"
#include "arena/ScrBox.h"
#include "arena/UI_Hero.h"
#include "arena/UI_Hint.h"
#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "dice/Control_Game.h"
#include "lobby/Connect_Lobby.h"
#include "lobby/UI_Login.h"
#include "platform/engine/camera.h"
#include "platform/physics/collider2d.h"

namespace rf::app {
namespace {

constexpr uint64_t kSeedSalt = 0x9e3779b97f4a7c15ULL;  // keeps the pilot's draws apart from the game's
// Distance at which a goal counts as reached; keep_inside also places points this far beyond a
// wall's padded side.
constexpr float kArrived = 0.5f;
// Bound of each wander coordinate before keep_inside fits the point to the arena.
constexpr int kWanderRange = 180;
constexpr float kDegToRad = 0.017453292f;
constexpr const char* kWallLayer = "Wall";

const Player_Control* local_avatar(Engine& engine) {
  // The HUD's own player is preferred; the scan over behaviours is the fallback, and takes the
  // first avatar owned here that is not about to be destroyed.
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

// Whether `camera` shows the point on the screen.
bool on_screen(const Camera& camera, Vec3 p) {
  const Vec2 at = camera.world_to_screen(p);
  return at.x >= 0 && at.y >= 0 && at.x <= camera.screen_width && at.y <= camera.screen_height;
}

// The nearest active object with `tag`, other than `self`, within `range` (and, with `view`, on
// that camera's screen); null when none.
SceneObject* nearest(Engine& engine, const char* tag, const SceneObject& self, float range,
                     const Camera* view = nullptr) {
  SceneObject* best = nullptr;
  float best_d = range;
  const Vec3 here = self.transform().position();
  for (SceneObject* o : engine.find_with_tag(tag)) {
    if (o == &self || o->marked_for_destroy()) continue;
    if (view && !on_screen(*view, o->transform().position())) continue;
    if (const ScrBox* box = o->get<ScrBox>(); box && box->broken()) continue;
    const float d = planar_distance(here, o->transform().position());
    if (d < best_d) {
      best_d = d;
      best = o;
    }
  }
  return best;
}

// A person presses a roster button's key, or clicks a button that has none.
void press(Engine& engine, BtnHero& b) {
  if (b.Key != KeyCode::None)
    engine.input().tap_key(b.Key);
  else if (Button* button = b.object().get<Button>())
    button->click();
}

// The first button under `root` wired to the content action `action`.
Button* button_for(SceneObject& root, std::string_view action) {
  // Only the button's own object is tested with active(); the search goes on into the children
  // either way, depth first.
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

template <class W>
bool inside(const W& w, float x, float y) {
  // Strict on every side: a point on the border is outside, and crossing treats a path along a
  // side the same way.
  return x > w.min_x && x < w.max_x && y > w.min_y && y < w.max_y;
}

// Where along the segment a to b (0 to 1) it first enters the box; above 1 when it never does.
template <class W>
float crossing(const W& w, Vec3 a, Vec3 b) {
  // Narrows the stretch of the segment lying between the box's sides, one axis at a time. From
  // (0,0) to (10,0) with a box of x 4..6 and y -1..1, x gives 0.4 to 0.6 and y changes nothing, so
  // the result is 0.4. A start inside the box gives 0, and a miss gives 2.
  float t0 = 0, t1 = 1;
  const float d[2] = {b.x - a.x, b.y - a.y};
  const float from[2] = {a.x, a.y};
  const float lo[2] = {w.min_x, w.min_y}, hi[2] = {w.max_x, w.max_y};
  for (int k = 0; k < 2; ++k) {
    // Hardly any movement on this axis: dividing would blow up, so the start alone decides whether
    // the segment can meet the box.
    if (std::abs(d[k]) < 1e-6f) {
      if (from[k] <= lo[k] || from[k] >= hi[k]) return 2;
      continue;
    }
    float ta = (lo[k] - from[k]) / d[k], tb = (hi[k] - from[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 >= t1) return 2;
  }
  return t0;
}

}  // namespace

Autopilot::Autopilot(uint64_t seed, AutopilotSettings settings) : settings_(settings), random_(seed ^ kSeedSalt) {}

void Autopilot::before_frame(Engine& engine) {
  if (engine.scenes_loaded().size() != scenes_seen_) entered_scene(engine);
  if (board(engine)) return;
  if (Connect_Lobby::In(engine)) {
    lobby(engine);
    return;
  }
  if (start_screen(engine)) return;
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
  if (settings_.newcomer) {
    play_newcomer(engine, *avatar, now);
    return;
  }
  const bool goal_gone = !goal_object_.id().is_null() && !goal_object_;  // the box it headed for broke
  if (now >= next_plan_ || goal_gone) plan(engine, *avatar, now);
  steer(engine, *avatar);
  aim(engine, *avatar);
  build(engine, *avatar, now);
  leave_early(engine);
}

void Autopilot::entered_scene(Engine& engine) {
  scenes_seen_ = engine.scenes_loaded().size();
  scene_since_ = engine.clock().unscaled_time();
  match_since_ = engine.clock().time();
  lobby_done_ = exit_pressed_ = false;
  stay_ = -1;
  strong_ = retreating_ = false;
  opponent_ = goal_object_ = ObjectRef();
  opponent_seen_at_ = -1;
  wander_until_ = -1;
  next_plan_ = next_build_ = 0;
  hint_since_ = -1;
  exploring_ = false;
  find_walls(engine);
  if (engine.scene_name() != "room_game") return;
  // Matches alternate: one to the level's end, the next left early through the exit button.
  // A newcomer plays every match to its end.
  if (++matches_ % 2 == 0 && !settings_.newcomer) {
    const int lo = static_cast<int>(settings_.leave_after_min), hi = static_cast<int>(settings_.leave_after_max);
    stay_ = static_cast<float>(random_.range(lo, std::max(hi, lo + 1)));
  }
}

void Autopilot::leave_early(Engine& engine) {
  if (stay_ < 0 || exit_pressed_ || engine.clock().time() - match_since_ < stay_) return;
  // Takes over the result of click(), so a click that reports false, or a missing button, is tried
  // again next frame.
  if (Button* exit = button_for(engine, "Btn_Exit")) exit_pressed_ = exit->click();
}

// The start screen waits for a choice: online, as a person who wants to play with others would.
bool Autopilot::start_screen(Engine& engine) {
  Button* online = button_for(engine, "Btn_Online");
  if (!online) return false;
  if (!lobby_done_ && engine.clock().unscaled_time() - scene_since_ >= settings_.lobby_seconds)
    lobby_done_ = online->click();
  return true;
}

void Autopilot::lobby(Engine& engine) {
  const double now = engine.clock().unscaled_time();
  if (lobby_done_ || log_in(engine, now) || now - scene_since_ < settings_.lobby_seconds) return;
  lobby_done_ = true;
  Connect_Lobby* lobby = Connect_Lobby::In(engine);
  const Scr_GameData* data = Scr_GameData::In(engine);
  SceneObject* shop = lobby->contac_buyHero.get();
  // A newcomer plays the heroes it starts with.
  if (data && shop && !settings_.newcomer && settings_.buy_one_in > 0 && random_.range(0, settings_.buy_one_in) == 0) {
    // A shop entry's place among the container's children is its catalogue index.
    const int gold = engine.prefs().get_int(pref::kGold);
    const auto& entries = shop->transform().children();
    for (size_t i = 0; i < entries.size() && i < data->hero_data.size(); ++i) {
      if (engine.prefs().get_int(pref::hero(static_cast<int>(i))) != 0 || data->hero_data[i].gold > gold) continue;
      if (Button* b = entries[i]->object().get<Button>(); b && b->click()) {
        // The shop asks first (a shop without its dialog has bought it already).
        if (Button* buy = button_for(engine, "ConfirmPurchase")) buy->click();
        break;
      }
    }
  }
  if (Button* play = button_for(engine, "Btn_Play")) play->click();
}

bool Autopilot::board(Engine& engine) {
  Control_Game* game = Control_Game::In(engine);
  // False only without a board; in every other case the board has the whole frame and the later
  // steps are skipped.
  if (!game) return false;
  const double now = engine.clock().time();
  const SceneObject* roll_panel = game->panel_Roll.get();
  if (game->status == Control_Game::kRoll && roll_panel && roll_panel->active()) {
    // Marks the first frame the roll panel is seen, so the wait starts there; -1 means it is not
    // showing.
    if (roll_seen_ < 0) roll_seen_ = now;
    if (now - roll_seen_ >= settings_.roll_seconds)
      if (Button* roll = button_for(engine, "Roll")) roll->click();
  } else {
    roll_seen_ = -1;
  }
  if (game->status != Control_Game::kShow) {
    // Leaving the result phase re-arms the draw below, which is made once per phase.
    result_planned_ = false;
    return true;
  }
  if (!result_planned_) {
    // Some result phases it changes one picture, a moment after it appears.
    result_planned_ = true;
    const bool step = settings_.step_picture_one_in > 0 && random_.range(0, settings_.step_picture_one_in) == 0;
    // An index into the three pictures, or -1 for leaving them alone.
    step_picture_ = step ? random_.range(0, 3) : -1;
    // Drawn in tenths of a second: 5 means a wait of 0.5 seconds.
    step_at_ = now + random_.range(5, 20) / 10.0;
  }
  if (step_picture_ >= 0 && now >= step_at_) {
    const ObjectRef* pictures[] = {&game->ui_dice1, &game->ui_dice2, &game->ui_dice3};
    if (SceneObject* p = pictures[step_picture_]->get())
      if (Button* b = p->get<Button>()) b->click();
    // Cleared after one attempt, whether or not a button was found, so a single picture changes
    // once at most.
    step_picture_ = -1;
  }
  return true;
}

bool Autopilot::log_in(Engine& engine, double now) {
  if (settings_.login.empty() || login_step_ >= 3) return false;
  UI_Login* panel = UI_Login::In(engine);
  const auto colon = settings_.login.find(':');
  if (!panel || !panel->registerUsername || !panel->registerPassword || colon == std::string::npos) {
    login_step_ = 3;
    return false;
  }
  const UI_Login::Outcome outcome = panel->outcome();
  auto press = [&](std::string_view action) {
    Button* b = button_for(engine, action);
    if (b) b->click();
    login_since_ = now;
    return b != nullptr;
  };
  if (login_step_ == 0 && panel->btnLogin && !panel->btnLogin->active()) {
    login_step_ = 3;  // already logged in (a session kept from an earlier run)
    return false;
  }
  if (login_step_ == 0) {
    panel->registerUsername->set_text(settings_.login.substr(0, colon));
    panel->registerPassword->set_text(settings_.login.substr(colon + 1));
    login_step_ = press("UserRegister") ? 1 : 3;
    return login_step_ < 3;
  }
  const bool timed_out = now - login_since_ > settings_.login_seconds;
  if (outcome == UI_Login::Outcome::logged_in || outcome == UI_Login::Outcome::login_failed ||
      outcome == UI_Login::Outcome::confirming) {
    login_step_ = 3;  // a registration logs in by itself
    return false;
  }
  if (login_step_ == 1 && (outcome == UI_Login::Outcome::register_failed || timed_out)) {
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

// Runs on entering a scene only, so walls_ describes the scene as it stood then.
void Autopilot::find_walls(Engine& engine) {
  walls_.clear();
  const int wall_layer = engine.layer(kWallLayer);
  std::vector<SceneObject*> todo;
  for (SceneObject* root : engine.roots()) todo.push_back(root);
  // Walks the whole tree with its own stack; children are pushed before the filter, so a wall
  // beneath an object that is no wall is still found.
  while (!todo.empty()) {
    SceneObject* o = todo.back();
    todo.pop_back();
    for (Transform* child : o->transform().children()) todo.push_back(&child->object());
    const phys::Collider2D* c = o->get<phys::Collider2D>();
    if (o->layer() != wall_layer || !c || c->shape != phys::ShapeKind::box) continue;
    const Vec3 at = o->transform().position();
    const Vec3 scale = o->transform().lossy_scale();
    // Half the scaled size plus the clearance: size 10 at scale 2 with clearance 3 gives 13. The
    // abs keeps the extent positive for a mirrored object with negative scale.
    const float hx = std::abs(c->size.x * scale.x) / 2 + settings_.wall_clearance;
    const float hy = std::abs(c->size.y * scale.y) / 2 + settings_.wall_clearance;
    const float cx = at.x + c->offset.x, cy = at.y + c->offset.y;
    walls_.push_back({cx - hx, cy - hy, cx + hx, cy + hy});
  }
}

bool Autopilot::in_wall(Vec3 p) const {
  return std::any_of(walls_.begin(), walls_.end(), [&](const Wall& w) { return inside(w, p.x, p.y); });
}

Vec3 Autopilot::keep_inside(Vec3 p) const {
  const float edge = Player_Control::kArenaHalfSize - settings_.edge_margin;
  p.x = std::clamp(p.x, -edge, edge);
  p.y = std::clamp(p.y, -edge, edge);
  p.z = 0;
  // A point in a wall moves out to the wall's nearest side.
  for (const Wall& w : walls_) {
    if (!inside(w, p.x, p.y)) continue;
    const float left = p.x - w.min_x, right = w.max_x - p.x, down = p.y - w.min_y, up = w.max_y - p.y;
    // For a wall of x 10..20 and y 0..40, the point (12,20) is 2 from the left, 8 from the right
    // and 20 from the other sides, so x becomes 10 - 0.5 = 9.5.
    const float least = std::min({left, right, down, up});
    if (least == left) p.x = w.min_x - kArrived;
    else if (least == right) p.x = w.max_x + kArrived;
    else if (least == down) p.y = w.min_y - kArrived;
    else p.y = w.max_y + kArrived;
  }
  return p;
}

Vec3 Autopilot::waypoint(Vec3 from) const {
  const Wall* block = nullptr;
  // Equal to what crossing returns for a miss, so the strict comparison below passes over walls
  // the path does not meet.
  float nearest_hit = 2;
  for (const Wall& w : walls_) {
    const float t = crossing(w, from, goal_);
    if (t < nearest_hit) {
      nearest_hit = t;
      block = &w;
    }
  }
  if (!block) return goal_;
  if (inside(*block, from.x, from.y)) {
    // Caught inside the clearance: out by the nearest side first.
    return keep_inside(from);
  }
  // Round the wall by the corner that makes the shorter way, among those in plain sight.
  const float m = 1;
  const Vec3 corners[] = {{block->min_x - m, block->min_y - m, 0}, {block->max_x + m, block->min_y - m, 0},
                          {block->min_x - m, block->max_y + m, 0}, {block->max_x + m, block->max_y + m, 0}};
  Vec3 best = goal_;
  float best_cost = std::numeric_limits<float>::max();
  for (const Vec3& c : corners) {
    // A corner on the far side is left out, because the straight line to it enters the box.
    if (crossing(*block, from, c) <= 1) continue;
    const float cost = planar_distance(from, c) + planar_distance(c, goal_);
    if (cost < best_cost) {
      best_cost = cost;
      best = c;
    }
  }
  return best;
}

// First refreshes the sightings that aim uses, then the strong and retreating flags, and only then
// chooses a goal. The choices are tried in order: keep wandering, hunt, gather, flee, wander anew.
void Autopilot::plan(Engine& engine, const Player_Control& avatar, double now) {
  next_plan_ = now + settings_.replan_seconds;
  const SceneObject& self = avatar.object();
  const Vec3 here = avatar.transform().position();
  SceneObject* threat = nearest(engine, "Player", self, settings_.seek_range);
  // Lead the aim by how the opponent moved since the last plan.
  if (threat && threat->ref() == opponent_ && opponent_seen_at_ >= 0 && now > opponent_seen_at_)
    opponent_velocity_ = (threat->transform().position() - opponent_seen_) * static_cast<float>(1 / (now - opponent_seen_at_));
  else
    opponent_velocity_ = {};
  // Cleared only after the velocity above has used the previous reference, position and time. An
  // opponent that leaves seek_range is forgotten, and starts again with zero velocity when it
  // returns.
  opponent_ = ObjectRef();
  opponent_seen_at_ = -1;
  if (threat) {
    opponent_ = threat->ref();
    opponent_seen_ = threat->transform().position();
    opponent_seen_at_ = now;
  }
  near_box_ = ObjectRef();
  if (SceneObject* b = nearest(engine, ScrBox::kTag, self, settings_.box_fire_range)) near_box_ = b->ref();

  const size_t heroes = avatar.hero_count();
  // Two thresholds stop the flag from flickering. With hunt_heroes at 6 and regroup_heroes at 3, a
  // squad that reached 6 stays strong at 4 and turns weak at 2. Health is handled alike with
  // retreat_hp and recover_hp.
  if (heroes >= static_cast<size_t>(settings_.hunt_heroes)) strong_ = true;
  if (heroes < static_cast<size_t>(settings_.regroup_heroes)) strong_ = false;
  // A maximum of zero or less would make the ratio meaningless, so it counts as full health.
  const float health = avatar.player_hpmax > 0 ? avatar.player_hp / avatar.player_hpmax : 1;
  if (health < settings_.retreat_hp) retreating_ = true;
  if (health >= settings_.recover_hp) retreating_ = false;

  // Stands after the sightings were refreshed, so the pilot still fires at current targets while
  // it wanders.
  if (now < wander_until_ && !reached(avatar)) return;  // keep wandering a while after giving up a goal
  // A match it means to leave early is spent gathering: it fires at what comes near but hunts no one.
  if (threat && strong_ && !retreating_ && stay_ < 0) {
    plan_hunt(avatar, *threat, now);
    return;
  }
  if (plan_gather(engine, avatar, now)) return;
  if (threat && retreating_) {
    // Nothing to gather: just away from the opponent.
    const Vec3 away = here - threat->transform().position();
    // The floor avoids a division by zero when both stand on the same spot.
    const float len = std::max(std::hypot(away.x, away.y), 1e-3f);
    goal_ = keep_inside(here + away * (settings_.stand_off / len));
    goal_object_ = ObjectRef();
    return;
  }
  // A fresh point is drawn only when the last goal was an object or has been reached; otherwise
  // the pilot would change direction at every plan.
  if (goal_object_ || reached(avatar)) goal_ = keep_inside(wander_point());
  goal_object_ = ObjectRef();
}

void Autopilot::plan_hunt(const Player_Control& avatar, const SceneObject& opponent, double now) {
  const Vec3 at = opponent.transform().position();
  const Vec3 here = avatar.transform().position();
  Vec3 away = here - at;
  const float len = std::hypot(away.x, away.y);
  // On the same spot there is no direction away from the opponent, so a fixed one stands in.
  away = len > 1e-3f ? away * (1 / len) : Vec3{1, 0, 0};
  // The side is redrawn only every strafe_seconds, so that replanning does not reverse the
  // circling each time.
  if (now >= strafe_until_) {
    strafe_sign_ = random_.range(0, 2) == 0 ? -1.f : 1.f;
    strafe_until_ = now + settings_.strafe_seconds;
  }
  // Close in to the stand-off; within it, circle the opponent; too near, back away.
  float radius = settings_.stand_off;
  float turn = 0;
  // Outside the band the turn stays zero, and the goal is the stand-off point on the line between
  // the two: closer when far away, further back when too near.
  if (len <= settings_.stand_off + settings_.stand_off_band && len >= settings_.stand_off - settings_.stand_off_band)
    turn = strafe_sign_ * settings_.strafe_degrees * kDegToRad;
  // Turns the unit vector from the opponent to the pilot: (1,0) turned by 90 degrees becomes
  // (0,1).
  const float c = std::cos(turn), s = std::sin(turn);
  const Vec3 round{away.x * c - away.y * s, away.x * s + away.y * c, 0};
  goal_ = keep_inside(at + round * radius);
  goal_object_ = ObjectRef();
}

bool Autopilot::plan_gather(Engine& engine, const Player_Control& avatar, double now, const Camera* view) {
  // The nearest box worth the walk: not in a wall and, while weak (and able to see them all), not
  // beside an opponent.
  const Vec3 here = avatar.transform().position();
  const bool wary = !view && (!strong_ || retreating_);
  std::vector<Vec3> threats;
  if (wary)
    for (SceneObject* o : engine.find_with_tag("Player"))
      if (o != &avatar.object() && !o->marked_for_destroy()) threats.push_back(o->transform().position());
  SceneObject* box = nullptr;
  float best = std::numeric_limits<float>::max();
  for (SceneObject* o : engine.find_with_tag(ScrBox::kTag)) {
    if (o->marked_for_destroy()) continue;
    if (const ScrBox* b = o->get<ScrBox>(); b && b->broken()) continue;
    const Vec3 p = o->transform().position();
    if (in_wall(p) || (view && !on_screen(*view, p))) continue;
    float cost = planar_distance(here, p);
    for (const Vec3& t : threats)
      if (planar_distance(p, t) < settings_.danger_range) cost += settings_.danger_range * 2;
    if (o->ref() == goal_object_ && now - goal_since_ > settings_.stuck_seconds) continue;  // given up
    if (cost < best) {
      best = cost;
      box = o;
    }
  }
  if (!box) return false;
  if (goal_object_ && !(box->ref() == goal_object_) && now - goal_since_ > settings_.stuck_seconds) {
    wander_until_ = now + settings_.wander_seconds;
    goal_ = keep_inside(wander_point());
    goal_object_ = ObjectRef();
    return true;
  }
  if (!(box->ref() == goal_object_)) {
    goal_object_ = box->ref();
    goal_since_ = now;
  }
  goal_ = box->transform().position();
  return true;
}

// The point may lie outside the arena margin or in a wall; both callers pass it through
// keep_inside.
Vec3 Autopilot::wander_point() {
  const int x = random_.range(-kWanderRange, kWanderRange);
  const int y = random_.range(-kWanderRange, kWanderRange);
  return {static_cast<float>(x), static_cast<float>(y), 0};
}

void Autopilot::steer(Engine& engine, const Player_Control& avatar) {
  const Vec3 here = avatar.transform().position();
  const Vec3 d = waypoint(here) - here;
  const float len = std::hypot(d.x, d.y);
  Input& in = engine.input();
  // A unit direction: diagonal input is no faster than straight.
  in.set_axis("Horizontal", len < kArrived ? 0 : d.x / len);
  in.set_axis("Vertical", len < kArrived ? 0 : d.y / len);
}

void Autopilot::aim(Engine& engine, const Player_Control& avatar) {
  Input& in = engine.input();
  const Vec3 here = avatar.transform().position();
  // With no target in range the mouse rests on the goal, and the fire button stays up.
  Vec3 point = goal_;
  bool fire = false;
  const SceneObject* opponent = opponent_.get();
  if (opponent && !opponent->marked_for_destroy() &&
      planar_distance(here, opponent->transform().position()) < settings_.fire_range) {
    const Vec3 at = opponent->transform().position();
    // Seconds the bullet needs to arrive: 30 units at speed 60 take 0.5, so an opponent moving at
    // 4 units a second is aimed at 2 units ahead. A speed of zero or less means no lead.
    const float flight = settings_.bullet_speed > 0 ? planar_distance(here, at) / settings_.bullet_speed : 0;
    point = at + opponent_velocity_ * flight;
    fire = true;
  } else if (const SceneObject* box = near_box_.get(); box && !box->marked_for_destroy()) {
    point = box->transform().position();
    fire = true;
  }
  const Camera* camera = engine.main_camera();
  if (camera) in.set_mouse_position(camera->world_to_screen(point));
  // Without a camera the target has no screen position, so the pilot holds its fire.
  in.set_button("Fire1", fire && camera != nullptr);
}

bool Autopilot::is_gun(Engine& engine, int index) {
  if (index < 0) return false;
  // New slots hold -1 for not looked up yet; 0 and 1 are the stored answers. The reference below
  // must be taken after this resize, which can move the elements.
  if (gun_.size() <= static_cast<size_t>(index)) gun_.resize(static_cast<size_t>(index) + 1, -1);
  int& known = gun_[static_cast<size_t>(index)];
  if (known >= 0) return known == 1;
  // Stored before the lookup, so each early return leaves a remembered "no" and the hero is not
  // looked up again.
  known = 0;
  // A player knows which heroes shoot: the hero's own template says so.
  const Scr_GameData* data = Scr_GameData::In(engine);
  if (!data || static_cast<size_t>(index) >= data->hero_data.size()) return false;
  const std::string name = data->hero_data[static_cast<size_t>(index)].unit_template();
  try {
    if (!engine.content().has_template(name)) return false;
    const nlohmann::json& tree = engine.content().template_tree(name);
    for (const nlohmann::json& c : tree.value("components", nlohmann::json::array()))
      if (c.is_object() && c.value("type", "") == "Hero_Control" && c.value("hero_type", "") == "gun") known = 1;
  } catch (const std::exception&) {
    // value() throws when a field has the wrong type; the hero then counts as no gun, even if an
    // earlier component had matched.
    known = 0;
  }
  return known == 1;
}

void Autopilot::build(Engine& engine, const Player_Control& avatar, double now) {
  if (now < next_build_) return;
  next_build_ = now + settings_.build_seconds;
  const UI_Hero* hud = UI_Hero::In(engine);
  const Scr_GameData* data = Scr_GameData::In(engine);
  if (!hud || !data || avatar.hero_count() >= static_cast<size_t>(Player_Control::kMaxHeroes)) return;
  // Shields so far, to keep about one in `block_every`.
  size_t shields = 0;
  if (const Transform* container = avatar.hero_container())
    for (const Transform* t : container->children())
      if (const Hero_Control* h = t->object().get<Hero_Control>(); h && h->hero_type != heroType::gun) ++shields;
  const bool want_shield =
      settings_.block_every > 0 && (shields + 1) * static_cast<size_t>(settings_.block_every) <= avatar.hero_count() + 1;
  // Ready buttons it can afford, among the first ones of the roster: the dearest of the kind it wants.
  std::vector<BtnHero*> choices;
  int best_price = -1;
  const std::vector<BtnHero*> roster = hud->buttons();
  for (int pass = 0; pass < 2 && choices.empty(); ++pass) {
    const bool shield = pass == 0 ? want_shield : !want_shield;
    for (size_t i = 0; i < roster.size() && i < static_cast<size_t>(std::max(settings_.roster_keys, 0)); ++i) {
      BtnHero* b = roster[i];
      const bool known = b->idd >= 0 && static_cast<size_t>(b->idd) < data->hero_data.size();
      if (!known || !b->ready() || is_gun(engine, b->idd) == shield) continue;
      const int price = data->hero_data[static_cast<size_t>(b->idd)].box;
      if (avatar.player_box < price || price < best_price) continue;
      if (price > best_price) choices.clear();
      best_price = price;
      choices.push_back(b);
    }
    // A shield is only built when one is wanted; without one ready, a shooter instead.
    if (pass == 0 && !want_shield) break;
  }
  if (choices.empty()) return;
  press(engine, *choices[static_cast<size_t>(random_.range(0, static_cast<int>(choices.size())))]);
}

void Autopilot::play_newcomer(Engine& engine, const Player_Control& avatar, double now) {
  close_hint(engine, now);
  const bool goal_gone = !goal_object_.id().is_null() && !goal_object_;  // the crate it headed for broke
  if (now >= next_plan_ || goal_gone) plan_newcomer(engine, avatar, now);
  steer(engine, avatar);
  aim(engine, avatar);
  build_cheapest(engine, avatar, now);
}

void Autopilot::plan_newcomer(Engine& engine, const Player_Control& avatar, double now) {
  next_plan_ = now + settings_.replan_seconds;
  const Camera* view = engine.main_camera();
  const SceneObject& self = avatar.object();
  // What comes is what the screen shows; it aims where the opponent stands, leading nothing, and
  // keeps to one opponent while that one stays in view.
  SceneObject* threat = opponent_.get();
  if (!threat || threat->marked_for_destroy() || !view || !on_screen(*view, threat->transform().position()))
    threat = view ? nearest(engine, "Player", self, settings_.seek_range, view) : nullptr;
  opponent_ = threat ? threat->ref() : ObjectRef();
  opponent_velocity_ = {};
  const bool has_heroes = avatar.hero_count() > 0;
  near_box_ = ObjectRef();
  // With heroes it has seen that firing breaks the crates near it.
  if (SceneObject* b = has_heroes && view ? nearest(engine, ScrBox::kTag, self, settings_.box_fire_range, view) : nullptr)
    near_box_ = b->ref();
  const float health = avatar.player_hpmax > 0 ? avatar.player_hp / avatar.player_hpmax : 1;
  if (health < settings_.retreat_hp) retreating_ = true;
  if (health >= settings_.recover_hp) retreating_ = false;
  if (threat && (retreating_ || avatar.hero_count() >= static_cast<size_t>(settings_.engage_heroes))) {
    // With a few heroes it walks up to what it fights and stops short of it; hurt, it backs away.
    const Vec3 at = threat->transform().position();
    Vec3 away = avatar.transform().position() - at;
    const float len = std::hypot(away.x, away.y);
    away = len > 1e-3f ? away * (1 / len) : Vec3{1, 0, 0};
    goal_ = keep_inside(at + away * (retreating_ ? settings_.fire_range : settings_.engage_distance));
    goal_object_ = ObjectRef();
    exploring_ = false;
    return;
  }
  if (now < wander_until_ && !reached(avatar)) return;  // walking away from a crate it could not reach
  if (view && plan_gather(engine, avatar, now, view)) {
    exploring_ = false;
    return;
  }
  // No crate in view: on toward another part of the arena, until it gets there.
  if (!exploring_ || reached(avatar)) goal_ = keep_inside(wander_point());
  exploring_ = true;
  goal_object_ = ObjectRef();
}

void Autopilot::build_cheapest(Engine& engine, const Player_Control& avatar, double now) {
  if (now < next_build_) return;
  next_build_ = now + settings_.build_seconds;
  const UI_Hero* hud = UI_Hero::In(engine);
  const Scr_GameData* data = Scr_GameData::In(engine);
  if (!hud || !data || avatar.hero_count() >= static_cast<size_t>(Player_Control::kMaxHeroes)) return;
  // The cheapest shooter it can afford among the ready buttons; the first of them on a tie.
  BtnHero* pick = nullptr;
  int best_price = std::numeric_limits<int>::max();
  for (BtnHero* b : hud->buttons()) {
    if (b->idd < 0 || static_cast<size_t>(b->idd) >= data->hero_data.size() || !b->ready()) continue;
    const int price = data->hero_data[static_cast<size_t>(b->idd)].box;
    if (price > avatar.player_box || price >= best_price || !is_gun(engine, b->idd)) continue;
    best_price = price;
    pick = b;
  }
  if (pick) press(engine, *pick);
}

void Autopilot::close_hint(Engine& engine, double now) {
  const UI_Hint* hints = UI_Hint::In(engine);
  SceneObject* panel = hints ? hints->panel.get() : nullptr;
  if (!panel || !panel->active()) {
    hint_since_ = -1;
    return;
  }
  if (hint_since_ < 0) hint_since_ = now;
  if (now - hint_since_ < settings_.hint_read_seconds) return;
  // Read: a click on the panel closes it.
  if (Button* b = panel->get<Button>()) b->click();
  hint_since_ = -1;
}

bool Autopilot::answer_outcome(Engine& engine) {
  const GameWin* outcome = GameWin::registered(engine);
  SceneObject* panel = nullptr;
  // The win panel is looked at first; the fail panel only counts when no win panel was found.
  if (outcome && outcome->winFlag) panel = outcome->winPanel.get();
  if (!panel && outcome && outcome->failFlag) panel = outcome->failPanel.get();
  if (!panel || !panel->active()) {
    // Forgetting the panel once it is hidden makes the same panel wait its full time again when it
    // reappears.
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
  // True from the first frame the panel shows, not just after the click, so the avatar is not
  // driven during the wait.
  return true;
}

// Resets the axes and the button that steer and aim write; the mouse position stays where it was.
void Autopilot::release(Engine& engine) {
  Input& in = engine.input();
  in.set_axis("Horizontal", 0);
  in.set_axis("Vertical", 0);
  in.set_button("Fire1", false);
}

}  // namespace rf::app
