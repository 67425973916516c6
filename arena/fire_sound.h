#pragma once
// The sound of other fighters' fire. When a unit of a bot or of another player fires, the
// fighter's far-fire sound (the sound source on its child "Gunfire") plays: only when the fighter
// is within that source's range of the main camera, not again for a while once heard (so the
// crowd takes turns rather than the first few fighters taking every voice), and no more than a
// few new voices in any short window for the whole arena. So forty bots with eighteen units each
// make a patter from all round rather than a roar, and cost a handful of voices. The local
// avatar's own shot keeps its own sound (Player_Control plays it while the player fires).
#include <array>
#include <cstddef>
#include <cstdint>

namespace rf {

class Collector;
class Engine;

struct FireSoundSettings {
  int max_starts = 6;         // new far-fire voices per window, for the whole arena
  double window = 0.25;       // seconds of real time
  double fighter_gap = 0.5;   // seconds of real time before one fighter is heard again
};

// The arena-wide budget of new far-fire voices, in the engine's singletons (made on first use).
class FireSoundBudget {
 public:
  explicit FireSoundBudget(FireSoundSettings settings = {}) : settings_(settings) {}
  static FireSoundBudget& of(Engine& engine);

  // Whether this window's voices are all spent (the cheap test before any other).
  bool full(double now) const;
  // Whether another voice of fighter `who` (an object serial) may start at `now` (real seconds);
  // counted when it may.
  bool admit(double now, uint64_t who);
  uint64_t admitted() const { return admitted_; }
  uint64_t refused() const { return refused_; }
  const FireSoundSettings& settings() const { return settings_; }

 private:
  FireSoundSettings settings_;
  struct Heard {
    uint64_t who = 0;
    double at = -1e300;
  };
  bool heard_lately(double now, uint64_t who) const;

  double window_start_ = -1e300;
  int in_window_ = 0;
  // The latest voices started, newest overwriting the oldest: enough for every fighter heard
  // within fighter_gap at the budget's most (6 per 0.25 s for 0.5 s is 12).
  std::array<Heard, 32> heard_{};
  std::size_t next_heard_ = 0;
  uint64_t admitted_ = 0, refused_ = 0;
};

// One of `owner`'s units fired: plays the owner's far-fire sound when the rules above let it.
void play_fire_sound(Engine& engine, const Collector& owner);

}  // namespace rf
