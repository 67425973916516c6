#pragma once
// Drives the local avatar in headless runs through the input a person uses: the movement axes
// "Horizontal" and "Vertical", the mouse (aimed through the main camera) and the button "Fire1",
// and the roster buttons (their keys, or a click on a button without one) to build heroes when
// box points allow and the button has cooled down, mostly shooters and now and then a shield.
// Weak, it gathers boxes (away from opponents), shooting boxes and opponents in range; strong, it
// hunts the nearest opponent, keeping a stand-off while circling it and leading its aim; low on
// health it falls back toward boxes. It walks round walls and wanders when it seems stuck.
// When a level ends it presses the win or fail panel's button, as a person would, so runs go on level
// after level. Every second match of a run it leaves earlier, through the exit button, after a while.
// In the lobby it logs in first when asked to, buys an affordable hero now and then, and presses Play.
// On the dice board it presses the roll button when the roll is offered, and now and then steps one
// die picture while the result counts down.
// As a newcomer (`AutopilotSettings::newcomer`) it plays a first match the way a person new to the
// game would, from what the screen shows: it walks to the crates in view (wandering when it sees
// none), presses the key of the cheapest shooter it can afford, aims straight at the nearest
// opponent in view and fires, walks up to it once it has a group of heroes (and backs away when
// hurt), reads each hint and clicks it away, and plays every match to its end. It never hunts what
// it cannot see.
// Deterministic: it draws from its own generator, seeded from the run's seed.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/random.h"

namespace rf {
class Camera;
class Player_Control;
}

namespace rf::app {

struct AutopilotSettings {
  float replan_seconds = 0.25f;  // how often the goal and the aim are chosen again
  float fire_range = 40;         // opponents nearer than this are shot at
  float box_fire_range = 25;     // boxes nearer than this are shot at too
  float seek_range = 600;        // how far it looks for an opponent to hunt (the minimap shows all)
  float stuck_seconds = 8;       // a goal not reached by then is given up for a wander
  float wander_seconds = 3;
  float build_seconds = 0.5f;  // between two attempts to build a hero
  int roster_keys = 18;        // how many of the first roster buttons it uses
  int block_every = 9;         // about one hero in this many is a shield (a hero that does not shoot)
  int hunt_heroes = 9;         // with this many heroes it goes hunting
  int regroup_heroes = 3;      // below this many it goes back to gathering boxes
  float stand_off = 28;        // the distance it keeps from the opponent it hunts
  float stand_off_band = 4;    // closer than stand_off minus this it backs away
  float strafe_degrees = 25;   // how far round the opponent it circles each plan
  float strafe_seconds = 3;    // how long it circles one way
  float retreat_hp = 0.35f;    // health share below which it falls back toward boxes
  float recover_hp = 0.7f;     // health share at which it hunts again
  float danger_range = 45;     // boxes this near an opponent are avoided while weak
  float bullet_speed = 50;     // what it leads a moving target by
  float wall_clearance = 3;    // distance kept from walls
  float edge_margin = 12;      // distance kept from the arena's edge when it picks a point
  float answer_seconds = 1;  // real time a win or fail panel stays up before its button is pressed
  float lobby_seconds = 2;   // real time in the lobby before Play
  int buy_one_in = 2;        // a lobby visit buys an affordable hero with chance 1 in this
  float leave_after_min = 60, leave_after_max = 90;  // game time before the exit button, when it leaves early
  float login_seconds = 5;   // real time it waits for the account panel's answer
  std::string login;         // NAME:PASSWORD to register or log in with; empty: no login
  float roll_seconds = 0.5f;  // game time the roll panel stays up before the pilot rolls
  int step_picture_one_in = 3;  // a result phase steps one die picture with chance 1 in this
  bool newcomer = false;          // plays as a newcomer (see above)
  float hint_read_seconds = 2;    // game time a newcomer reads a hint before clicking it away
  float engage_distance = 18;     // how near a newcomer with heroes walks to an opponent in view
  int engage_heroes = 8;          // with this many heroes a newcomer walks up to what it sees; with
                                  // fewer it gathers crates and shoots what comes near
};

class Autopilot {
 public:
  explicit Autopilot(uint64_t seed, AutopilotSettings settings = {});

  // Writes this frame's input; call it before Engine::frame().
  void before_frame(Engine& engine);

 private:
  struct Wall {
    float min_x, min_y, max_x, max_y;  // grown by the clearance
  };
  void plan(Engine& engine, const Player_Control& avatar, double now);
  void plan_hunt(const Player_Control& avatar, const SceneObject& opponent, double now);
  // Toward the nearest box worth the walk; with `view`, only boxes that camera shows count.
  bool plan_gather(Engine& engine, const Player_Control& avatar, double now, const Camera* view = nullptr);
  // The newcomer's match: what the screen shows, the cheapest shooters, the hints read and closed.
  void play_newcomer(Engine& engine, const Player_Control& avatar, double now);
  void plan_newcomer(Engine& engine, const Player_Control& avatar, double now);
  void build_cheapest(Engine& engine, const Player_Control& avatar, double now);
  void close_hint(Engine& engine, double now);
  void steer(Engine& engine, const Player_Control& avatar);
  void aim(Engine& engine, const Player_Control& avatar);
  void find_walls(Engine& engine);
  bool in_wall(Vec3 p) const;
  Vec3 keep_inside(Vec3 p) const;
  // The next point to walk to on the way to the goal: the goal, or a corner round a wall in the way.
  Vec3 waypoint(Vec3 from) const;
  bool is_gun(Engine& engine, int catalogue_index);
  bool reached(const Player_Control& avatar) const;
  void build(Engine& engine, const Player_Control& avatar, double now);
  void release(Engine& engine);
  // Presses the button of an open win or fail panel; true while a panel is up.
  bool answer_outcome(Engine& engine);
  Vec3 wander_point();
  // A new scene: per-visit state starts afresh.
  void entered_scene(Engine& engine);
  bool start_screen(Engine& engine);
  void lobby(Engine& engine);
  // True while the login is still going on.
  bool log_in(Engine& engine, double now);
  void leave_early(Engine& engine);
  // The dice board; true while one is loaded.
  bool board(Engine& engine);

  AutopilotSettings settings_;
  Random random_;
  double next_plan_ = 0, goal_since_ = 0, wander_until_ = -1, next_build_ = 0;
  Vec3 goal_{};  // where it heads: the nearest box, or a wander point
  ObjectRef goal_object_;
  ObjectRef opponent_;  // the opponent in firing range, aimed at
  ObjectRef near_box_;
  Vec3 opponent_seen_{};  // where the opponent was at the last plan, to lead the aim
  Vec3 opponent_velocity_{};
  double opponent_seen_at_ = -1;
  bool strong_ = false, retreating_ = false;
  float strafe_sign_ = 1;
  double strafe_until_ = 0;
  std::vector<Wall> walls_;
  std::vector<int> gun_;  // by catalogue index: 1 shoots, 0 does not, -1 not looked up yet
  ObjectRef open_panel_;     // the outcome panel last seen open
  double panel_since_ = 0;   // real time it was first seen
  size_t scenes_seen_ = 0;   // scene loads so far, to notice a new one
  double scene_since_ = 0;   // real time the scene opened
  double match_since_ = 0;   // game time the scene opened
  int matches_ = 0;
  float stay_ = -1;          // game time this match lasts before the exit; negative: to the end
  bool lobby_done_ = false, exit_pressed_ = false;
  int login_step_ = 0;       // 0 not started, 1 registering, 2 logging in, 3 done
  double login_since_ = 0;
  double roll_seen_ = -1;      // game time the roll panel was first seen up; negative: not up
  bool result_planned_ = false;  // this result phase's picture step is decided
  int step_picture_ = -1;      // which picture to step (0..2), -1: none
  double step_at_ = 0;
  double hint_since_ = -1;     // game time the hint panel was first seen up; negative: not up
  bool exploring_ = false;     // a newcomer walking toward a point because it sees no crate
};

}  // namespace rf::app
