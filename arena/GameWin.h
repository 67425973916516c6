#pragma once
// The match outcome of the arena: a ladder of ten levels, each with a kill target, a time limit
// and a gold reward. Counts down the level's time, shows the kill counter, and opens the win panel
// (enough kills) or the fail panel (time up, or the player gave up after the avatar died), pausing
// the clock and asking for an interstitial ad. The panels' buttons call `Win` (pay the reward, next
// level) and `Fail`; both go to "room_loading". Leaving through the exit button ends the match too:
// the clock stops and no panel opens after it.
#include <array>
#include <optional>
#include <string>

#include "arena/player_kills.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"

namespace rf {

// It is also the bots' kill counter: registered as such while it lives, so a bot destroyed by the
// local player's heroes raises `player_killed`.
class GameWin : public Behaviour, public PlayerKillCounter {
 public:
  static constexpr int kLevels = 10;
  static constexpr const char* kNextScene = "room_loading";

  // The registered controller; without one (or once it is gone) a detached controller with the
  // constructor's values is made and registered, so a caller always gets one to count kills on.
  static GameWin* Instance(Engine& engine);
  // The registered controller or null; never makes one (reports, the autopilot).
  static GameWin* registered(const Engine& engine);

  Ref<TextLabel> timeText;
  int player_killed = 0;  // bots destroyed by human players' heroes this match
  Ref<TextLabel> rewardText;
  Ref<TextLabel> targetText;
  int GameTarget = 0;
  bool winFlag = false;
  bool failFlag = false;
  ObjectRef winPanel;
  ObjectRef failPanel;
  Ref<TextLabel> failText;  // the fail panel's reason: time up, or defeated when the player gave up after dying
  int levelTime = 0;
  std::array<int, kLevels> winReward{300, 500, 700, 900, 1200, 1500, 1800, 2400, 2700, 3000};
  std::array<int, kLevels> levelTarget{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::array<int, kLevels> timeLimit{120, 180, 240, 300, 360, 420, 480, 540, 600, 660};
  float timer = 0;

  // What the bots call when one of them falls to a human player's hero.
  void count_kill() { ++player_killed; }
  void count_player_kill() override { count_kill(); }
  // The stored level as an index into the tables; a value outside 0..9 (a damaged profile) is held to the ends.
  int level() const;

  void Win();
  void Fail();
  // The end-of-life panel's button: the level ends as a loss at once, through the fail panel, as
  // when time runs out (same ad, same pause, same `Fail`). Nothing once the match is decided or left.
  void Btn_GiveUp();
  // The exit button left the room: the match's clock stops, no panel opens any more, and the
  // panels' buttons pay and load nothing.
  void Leave();
  // The local avatar died (on its owner's peer).
  void avatar_died();

  // Game seconds since the match began at which the local avatar died and at which the match was
  // decided (win panel, fail panel, or leaving); empty while it has not happened.
  std::optional<double> avatar_died_at() const { return died_at_; }
  std::optional<double> ended_at() const { return ended_at_; }
  bool left() const { return left_; }
  // Won, lost or left: the match no longer counts down or opens a panel.
  bool decided() const { return winFlag || failFlag || left_; }

  void on_create() override;
  void on_start() override;
  void on_frame() override;
  void on_destroy() override;

 private:
  void show_time();
  void decide_win();
  void count_down();
  void lose(std::string reason);
  void mark_end();
  double match_time() const;
  bool leaving_ = false;  // Win, Fail or the exit ran: a later press pays nothing and loads nothing
  bool left_ = false;
  double started_at_ = 0;  // game time when the match began
  std::optional<double> died_at_, ended_at_;
};

}  // namespace rf
