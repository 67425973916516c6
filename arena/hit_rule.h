#pragma once
// The one rule for a bullet touching a fighter (an avatar or a bot) or a hero unit: whether it
// hits, the health left, and what this peer does next. Pure: the caller reads the objects, the
// rule reads only these values, so every target kind answers the same way.

namespace rf {

enum class HitTarget {
  fighter,  // an avatar or a bot: also hit by a bullet whose shooter is gone
  unit,     // a hero unit: such a bullet passes through it
};

struct HitCase {
  HitTarget target = HitTarget::fighter;
  bool is_bullet = false;        // the other object carries a bullet
  bool own_side = false;         // fired by the target's side (the fighter itself, a unit's owner)
  bool shooter_present = false;  // the bullet's shooter still exists
  float hp = 0;                  // the target's health before the hit
  float atk = 0;                 // the bullet's damage
  bool decides_here = false;     // this peer decides the target's death
  bool dead = false;             // this peer already decided the target's death
  bool changes_hands = false;    // a bot or a bot's unit: goes to whoever shoots it
};

struct HitVerdict {
  bool hit = false;            // the bullet hits: its effect shows, its damage counts, it goes
  float hp = 0;                // the target's health after it
  bool dies = false;           // this peer now decides the target's death
  bool ask_hand_over = false;  // this peer asks for the target on the shooter's behalf
};

HitVerdict judge_hit(const HitCase& c);

}  // namespace rf
