#include "arena/hit_rule.h"

namespace rf {

namespace {

bool passes(const HitCase& c) {
  if (!c.is_bullet || c.own_side) return true;
  return c.target == HitTarget::unit && !c.shooter_present;
}

}  // namespace

HitVerdict judge_hit(const HitCase& c) {
  if (passes(c)) return {.hit = false, .hp = c.hp};
  const float hp = c.hp - c.atk;
  // Only the deciding peer decides death; another one may ask for a target that changes hands.
  if (!c.decides_here) return {.hit = true, .hp = hp, .ask_hand_over = c.changes_hands};
  return {.hit = true, .hp = hp, .dies = hp <= 0 && !c.dead};
}

}  // namespace rf
