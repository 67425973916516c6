#pragma once
// Drives the local avatar in headless runs through the input a person uses: the movement axes
// "Horizontal" and "Vertical", the mouse (aimed through the main camera) and the button "Fire1",
// and the roster buttons (their keys, or a click on a button without one) to build heroes when
// box points allow and the button has cooled down. It heads for the nearest box, fires
// at opponents in range, and wanders when there is nothing to seek or it seems stuck.
// When a level ends it presses the win or fail panel's button, as a person would, so runs go on level
// after level. Every second match of a run it leaves earlier, through the exit button, after a while.
// In the lobby it logs in first when asked to, buys an affordable hero now and then, and presses Play.
// Deterministic: it draws from its own generator, seeded from the run's seed.
#include <cstdint>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/random.h"

namespace rf {
class Player_Control;
}

namespace rf::app {

struct AutopilotSettings {
  float replan_seconds = 0.5f;  // how often the goal and the aim are chosen again
  float fire_range = 40;        // opponents nearer than this are shot at
  float box_fire_range = 25;    // boxes nearer than this are shot at too
  float stuck_seconds = 8;      // a goal not reached by then is given up for a wander
  float wander_seconds = 3;
  float build_seconds = 2;  // between two attempts to build a hero
  int roster_keys = 6;      // how many of the first roster buttons it uses (the starting heroes)
  int chase_heroes = 4;     // with this many heroes it closes in on opponents in range
  float stand_off = 15;     // how near it goes to an opponent
  float answer_seconds = 1;  // real time a win or fail panel stays up before its button is pressed
  float lobby_seconds = 2;   // real time in the lobby before Play
  int buy_one_in = 2;        // a lobby visit buys an affordable hero with chance 1 in this
  float leave_after_min = 60, leave_after_max = 90;  // game time before the exit button, when it leaves early
  float login_seconds = 5;   // real time it waits for the account panel's answer
  std::string login;         // NAME:PASSWORD to register or log in with; empty: no login
};

class Autopilot {
 public:
  explicit Autopilot(uint64_t seed, AutopilotSettings settings = {});

  // Writes this frame's input; call it before Engine::frame().
  void before_frame(Engine& engine);

 private:
  void plan(Engine& engine, const Player_Control& avatar, double now);
  void steer(Engine& engine, const Player_Control& avatar);
  void aim(Engine& engine);
  bool reached(const Player_Control& avatar) const;
  void build(Engine& engine, const Player_Control& avatar, double now);
  void release(Engine& engine);
  // Presses the button of an open win or fail panel; true while a panel is up.
  bool answer_outcome(Engine& engine);
  Vec3 wander_point();
  // A new scene: per-visit state starts afresh.
  void entered_scene(Engine& engine);
  void lobby(Engine& engine);
  // True while the login is still going on.
  bool log_in(Engine& engine, double now);
  void leave_early(Engine& engine);

  AutopilotSettings settings_;
  Random random_;
  double next_plan_ = 0, goal_since_ = 0, wander_until_ = -1, next_build_ = 0;
  Vec3 goal_{};  // where it heads: the nearest box, or a wander point
  ObjectRef goal_object_;
  ObjectRef opponent_;
  ObjectRef near_box_;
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
};

}  // namespace rf::app
