#pragma once
// The first-match hints: short lines in a small panel, each at the moment it matters, each shown
// once per profile. In order of their moments:
//   boxes  when the match starts: touch crates for box points
//   build  with no hero yet and enough box points for the cheapest shooter on the roster: its key
//          (or a click) builds it, at its cost
//   fire   once the first hero stands: the heroes fire when the player fires
//   scan   with heroes, box points for a scan and no opponent on screen for a while: the scan
//          shows where they are
// A hint goes when the player dismisses it (a click on the panel or one of `dismiss_keys`), when
// the player has done what it says and it has been up `min_seconds`, or after `max_seconds`.
// A hint whose lesson the player showed before it came up is learned and never shown.
// Shown and learned hints are kept in the profile key "hints" (bit 0 boxes, 1 build, 2 fire,
// 3 scan); the timing is content (the scene's values), the texts are the interface's text table's.
// Nothing shows while the clock is paused, without a local avatar or once the end panel is up.
// While the clock is paused or one of `covered_by` is shown (the removal panel, the quit question),
// a hint that is up waits out of sight, and the time it waits does not count toward its limits.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/key_code.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class BtnHero;
class Player_Control;

class UI_Hint : public Behaviour {
 public:
  enum class Hint { boxes, build, fire, scan };
  static constexpr int kHints = 4;
  static constexpr std::array<std::string_view, kHints> kIds{"boxes", "build", "fire", "scan"};

  static UI_Hint* In(const Engine& engine);

  ObjectRef panel;       // shown while a hint is up; it carries the button that dismisses it
  std::vector<ObjectRef> covered_by;  // panels in front of which no hint shows
  Ref<TextLabel> txt_hint;
  std::vector<KeyCode> dismiss_keys;
  float first_delay = 1.5f;  // game seconds after the avatar appears before the first hint
  float gap = 1;             // game seconds between one hint going and the next coming
  float min_seconds = 3;     // a hint whose lesson is done stays up at least this long
  float max_seconds = 25;    // and goes by itself after this long
  float fire_seconds = 1;    // firing with heroes this long teaches the fire hint
  float scan_idle = 12;      // seconds without an opponent on screen before the scan hint

  // Closes the hint that is up, if any (the panel's button).
  void Dismiss();

  // The hint that is up, if any.
  bool showing() const { return current_ >= 0; }
  std::string_view current_id() const { return current_ >= 0 ? kIds[static_cast<size_t>(current_)] : ""; }
  // The ids of the hints shown in this match, in order.
  const std::vector<std::string>& shown() const { return shown_; }
  // What the build hint says: the key and cost of the cheapest shooter on the roster, or of the
  // cheapest hero when none shoots; false without a roster.
  bool cheapest_hero(std::string& key, int& cost) const;


  void on_create() override;
  void on_start() override;
  void on_frame() override;
  void on_destroy() override;

 private:
  static constexpr int bit(Hint h) { return 1 << static_cast<int>(h); }
  bool seen(Hint h) const { return (seen_ & bit(h)) != 0; }
  void remember(Hint h);
  void track(const Player_Control& avatar, double now, float dt);
  bool moment(Hint h, const Player_Control& avatar, double now) const;
  bool learned(Hint h, const Player_Control& avatar) const;
  bool opponent_on_screen(const Player_Control& avatar) const;
  void show(Hint h, double now);
  void keep_or_close(const Player_Control& avatar, double now);
  void show_next(const Player_Control& avatar, double now);
  void close(double now);
  bool covered() const;
  void find_cheapest_hero() const;
  void wait_covered();
  // What the hint says, in the interface's language.
  std::string text_for(Hint h) const;
  void listen_to_scan();

  int seen_ = 0;  // the profile's bits
  int current_ = -1;
  double shown_at_ = 0, next_at_ = -1;
  double opponent_seen_at_ = 0;
  int first_score_ = -1;  // the avatar's score when first seen
  float fired_with_heroes_ = 0;
  bool scanned_ = false;
  // The roster's cheapest shooter, found once: the roster does not change during a match.
  mutable Ref<BtnHero> cheapest_;
  mutable int cheapest_cost_ = 0;
  std::vector<std::string> shown_;
};

}  // namespace rf
