// The hit rule shared by avatars, bots and hero units: what passes, what hits, who decides death
// and who asks for the target, as one table; then the bullet's part read from live objects.
#include "arena/hit_rule.h"

#include <gtest/gtest.h>

#include "arena/ScrAmm.h"
#include "platform/engine/engine.h"

namespace rf::test {
namespace {

struct HitRow {
  const char* what;
  HitCase in;
  HitVerdict out;
};

constexpr HitCase kFighterHit{.target = HitTarget::fighter,
                              .is_bullet = true,
                              .shooter_present = true,
                              .hp = 100,
                              .atk = 30,
                              .decides_here = true};

HitCase with(HitCase c, void (*change)(HitCase&)) {
  change(c);
  return c;
}

TEST(HitRule, TableOfCases) {
  const HitRow rows[] = {
      {"a bullet of another side takes its damage", kFighterHit, {.hit = true, .hp = 70}},
      {"no bullet on the other object", with(kFighterHit, [](HitCase& c) { c.is_bullet = false; }), {.hp = 100}},
      {"the side's own bullet passes a fighter", with(kFighterHit, [](HitCase& c) { c.own_side = true; }),
       {.hp = 100}},
      {"the owner's bullet passes its unit",
       with(kFighterHit, [](HitCase& c) { c.target = HitTarget::unit; c.own_side = true; }), {.hp = 100}},
      {"a gone shooter's bullet still hits a fighter",
       with(kFighterHit, [](HitCase& c) { c.shooter_present = false; }), {.hit = true, .hp = 70}},
      {"a gone shooter's bullet passes a unit",
       with(kFighterHit, [](HitCase& c) { c.target = HitTarget::unit; c.shooter_present = false; }), {.hp = 100}},
      {"a unit takes a hit like a fighter", with(kFighterHit, [](HitCase& c) { c.target = HitTarget::unit; }),
       {.hit = true, .hp = 70}},
      {"damage leaving exactly nothing kills", with(kFighterHit, [](HitCase& c) { c.hp = 30; }),
       {.hit = true, .hp = 0, .dies = true}},
      {"damage past nothing kills", with(kFighterHit, [](HitCase& c) { c.hp = 10; }),
       {.hit = true, .hp = -20, .dies = true}},
      {"a unit dies by the same measure",
       with(kFighterHit, [](HitCase& c) { c.target = HitTarget::unit; c.hp = 30; }),
       {.hit = true, .hp = 0, .dies = true}},
      {"a target already dead takes the hit but does not die twice",
       with(kFighterHit, [](HitCase& c) { c.hp = 0; c.dead = true; }), {.hit = true, .hp = -30}},
      {"a copy that does not decide never decides death",
       with(kFighterHit, [](HitCase& c) { c.hp = 10; c.decides_here = false; }), {.hit = true, .hp = -20}},
      {"a copy that does not decide asks for a bot",
       with(kFighterHit, [](HitCase& c) { c.hp = 10; c.decides_here = false; c.changes_hands = true; }),
       {.hit = true, .hp = -20, .ask_hand_over = true}},
      {"the deciding copy does not ask for what it has",
       with(kFighterHit, [](HitCase& c) { c.changes_hands = true; }), {.hit = true, .hp = 70}},
      {"a bullet that passes asks for nothing",
       with(kFighterHit, [](HitCase& c) { c.own_side = true; c.decides_here = false; c.changes_hands = true; }),
       {.hp = 100}},
  };
  for (const HitRow& row : rows) {
    const HitVerdict v = judge_hit(row.in);
    EXPECT_EQ(v.hit, row.out.hit) << row.what;
    EXPECT_FLOAT_EQ(v.hp, row.out.hp) << row.what;
    EXPECT_EQ(v.dies, row.out.dies) << row.what;
    EXPECT_EQ(v.ask_hand_over, row.out.ask_hand_over) << row.what;
  }
}

TEST(HitRule, TheBulletsPartIsReadFromLiveObjects) {
  Engine e;
  SceneObject* shooter = e.create_object("shooter");
  SceneObject* other = e.create_object("other");
  SceneObject* shot = e.create_object("bullet");
  ScrAmm* bullet = shot->add<ScrAmm>();
  bullet->player_ref = shooter->ref();
  bullet->atk = 12;

  const HitCase own = bullet_case(bullet, shooter->ref(), HitTarget::fighter);
  EXPECT_TRUE(own.is_bullet && own.own_side && own.shooter_present);
  EXPECT_FLOAT_EQ(own.atk, 12);
  const HitCase foe = bullet_case(bullet, other->ref(), HitTarget::unit);
  EXPECT_TRUE(foe.is_bullet && !foe.own_side && foe.shooter_present);
  EXPECT_FALSE(bullet_case(nullptr, other->ref(), HitTarget::fighter).is_bullet);

  e.destroy(shooter);
  e.frame();
  e.create_object("in the freed slot");  // a new object in the slot must not pass for the shooter
  EXPECT_FALSE(bullet_case(bullet, other->ref(), HitTarget::unit).shooter_present);
  EXPECT_FALSE(judge_hit(bullet_case(bullet, other->ref(), HitTarget::unit)).hit);
}

}  // namespace
}  // namespace rf::test
