// Hero units: settling by rank, firing through the muzzles in turn, hits, death and credit.
#include <set>

#include "arena_fixture.h"
#include "platform/engine/camera.h"
#include "platform/physics/body2d.h"

namespace rf::test {
namespace {

using nlohmann::json;

// A hero template with `muzzles` muzzles one unit apart, firing a bullet that stays where it is made.
json test_hero(int order, const char* kind, int muzzles = 1, float delay = 0.5f, float hp = 10) {
  json gun = {{"type", "Hero_Control"}, {"hero_order", order},   {"hero_type", kind},       {"hero_hp", hp},
              {"hero_delay", delay},    {"objAmm", "Amm/Still"}, {"eff_bome", "Effect/Hit"}};
  json children = json::array();
  // Set explicitly so that a template with no muzzles still carries an empty list.
  gun["MakeGun"] = json::array();
  for (int i = 0; i < muzzles; ++i) {
    const std::string name = "M" + std::to_string(i);
    // Muzzles sit at (1, 0), (1, 1), (1, 2) and so on. The gaps let a test tell from a bullet's
    // position which one fired it.
    children.push_back({{"name", name}, {"position", {1, i}}});
    gun["MakeGun"].push_back("@" + name);
  }
  return {{"name", "TestHero"},
          {"tag", "Hero"},
          {"layer", "Hero"},
          {"components",
           {{{"type", "NetworkView"}, {"transfer_allowed", true}},
            {{"type", "Collider2D"}, {"shape", "circle"}, {"radius", 0.8}, {"body", "kinematic"}},
            gun}},
          {"children", children}};
}

class HeroTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    // The bullet that test_hero() names in objAmm. With speed 0 it stays at its muzzle, so its
    // position can be compared later.
    e.content().put_template("Amm/Still", json::parse(R"({"name": "Still", "tag": "Amm", "layer": "Amm",
      "components": [{"type": "Collider2D", "shape": "circle", "radius": 0.1},
                     {"type": "Body2D"}, {"type": "ScrAmm", "hp": 1, "atk": 1, "speed": 0}],
      "children": [{"name": "model"}]})"));
  }
  // Reads the ranks in the container's child order, which is also the order in which units are
  // given their places.
  std::vector<int> ranks(const Collector& owner) {
    std::vector<int> out;
    for (Transform* t : owner.hero_container()->children()) out.push_back(t->object().get<Hero_Control>()->hero_order);
    return out;
  }
  // The bullets made since the last call.
  std::vector<SceneObject*> new_bullets() {
    std::vector<SceneObject*> out;
    // A serial goes into seen_ the first time it is met, so a bullet is returned once. Serials are
    // used instead of pointers because an address can be reused after a bullet is destroyed. A
    // call whose result is ignored marks the present bullets as old.
    for (SceneObject* o : e.find_with_tag("Amm"))
      if (seen_.insert(o->serial()).second) out.push_back(o);
    return out;
  }
  std::set<uint64_t> seen_;
};

TEST_F(HeroTest, UnitsSettleByRankAndEqualRanksKeepTheirOrderOfArrival) {
  Player_Control* p = avatar({0, 0, 0});
  for (int r : {3, 1, 2}) e.content().put_template("Hero/R" + std::to_string(r), test_hero(r, "block"));
  e.content().put_template("Hero/R2b", test_hero(2, "block"));
  Hero_Control* first = hero("Hero/R3", *p);
  hero("Hero/R1", *p);
  // Higher ranks come first, so this unit slips in between 3 and 1 although it arrived last.
  Hero_Control* two = hero("Hero/R2", *p);
  EXPECT_EQ(ranks(*p), (std::vector<int>{3, 2, 1}));
  // Equal to an existing rank, it goes behind that unit and ahead of the lower one, which gives
  // sibling index 2.
  Hero_Control* two_b = hero("Hero/R2b", *p);
  EXPECT_EQ(ranks(*p), (std::vector<int>{3, 2, 2, 1}));
  EXPECT_EQ(two->transform().sibling_index(), 1);
  EXPECT_EQ(two_b->transform().sibling_index(), 2);
  // A new unit starts at the container's origin and walks out at 10 units a second.
  EXPECT_EQ(two_b->transform().local_position(), (Vec3{}));
  // Six frames at 60 Hz are 0.1 seconds, which makes 1 unit of walking.
  frames(6);
  EXPECT_NEAR(two_b->transform().local_position().length(), 1.0f, 1e-4);
  seconds(2.0);
  const auto places = Collector::ring_places();
  // A unit's sibling index picks its place: `first` has index 0 and two_b has index 2.
  EXPECT_NEAR(first->transform().local_position().y, places[0].y, 1e-5);
  EXPECT_NEAR(two_b->transform().local_position().x, places[2].x, 1e-5);
  // An avatar's units are put on their own layer, whereas a bot's unit stays on "Hero", as the
  // next test checks.
  EXPECT_EQ(first->object().layer(), e.layer("HeroMe"));
  EXPECT_FALSE(first->ai);
  // Removing a unit lets the following ones walk to the next lower places.
  room->destroy(*first->object().get<room::NetworkView>());
  seconds(2.0);
  // With the first unit gone, this one moves from index 1 to index 0 and walks to that place.
  EXPECT_NEAR(two->transform().local_position().x, places[0].x, 1e-5);
  EXPECT_NEAR(two->transform().local_position().y, places[0].y, 1e-5);
}

// A bot fires while it holds a target: this one stands still, builds nothing and aims at a marker.
AI_Control* still_bot(AI_Control* b) {
  b->player_speed = 0;
  b->player_box = 0;
  return b;
}

TEST_F(HeroTest, GunCyclesItsMuzzlesOncePerDelayWhileTheOwnerFires) {
  AI_Control* b = still_bot(bot({20, 20, 0}));
  SceneObject* target = e.create_object("target");
  target->transform().set_position({40, 20, 0});
  e.content().put_template("Hero/Triple", test_hero(1, "gun", 3, 0.5f));
  Hero_Control* h = hero("Hero/Triple", *b);
  EXPECT_TRUE(h->ai);
  EXPECT_EQ(h->object().layer(), e.layer("Hero"));
  // The unit gets time to settle, and two full delays pass without a shot, which shows that the
  // gun waits for its owner.
  seconds(1.0);
  EXPECT_TRUE(new_bullets().empty());  // the owner does not fire yet
  // Holding a live target is what makes the bot fire. The marker needs no collider or component.
  b->lock_tranform = target->ref();
  std::vector<double> times;
  std::vector<int> muzzles;
  // 130 frames are about 2.17 seconds. With a 0.5 second delay the shots fall near 0, 0.5, 1, 1.5
  // and 2, and even if each interval runs a frame over, the fifth still fits and a sixth does not.
  for (int f = 0; f < 130; ++f) {
    e.frame();
    for (SceneObject* s : new_bullets()) {
      times.push_back(e.clock().time());
      // Stays -1 if the bullet lies at none of the muzzles, which then fails the comparison with
      // the expected sequence.
      int which = -1;
      for (int m = 0; m < 3; ++m)
        if (distance(s->transform().position(), h->MakeGun[size_t(m)]->transform().position()) < 1e-4f) which = m;
      muzzles.push_back(which);
      EXPECT_EQ(s->get<ScrAmm>()->player_ref, b->object().ref());
      EXPECT_EQ(s->transform().find_child("model")->object().tag(), "Untagged");  // a bot's bullet
    }
  }
  ASSERT_EQ(muzzles, (std::vector<int>{0, 1, 2, 0, 1}));
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i] - times[i - 1], 0.5 - 1e-9);
    EXPECT_LE(times[i] - times[i - 1], 0.5 + 1.0 / 60 + 1e-9);  // the first frame after the interval
  }
  e.destroy(target);  // a destroyed target counts as none
  // One second covers two delays, so a gun that was still firing would show up here.
  frames(60);
  EXPECT_FALSE(b->anim->get_bool("a_Atk"));
  EXPECT_TRUE(new_bullets().empty());
}

TEST_F(HeroTest, BlockUnitsNeverFire) {
  AI_Control* b = still_bot(bot({20, 20, 0}));
  // Three muzzles and a delay of 0.1 would give a gun plenty of chances to fire in two seconds.
  e.content().put_template("Hero/Wall", test_hero(1, "block", 3, 0.1f));
  hero("Hero/Wall", *b);
  b->lock_tranform = e.create_object("target")->ref();
  seconds(2.0);
  // Shows that the owner was attacking, so the missing bullets are due to the unit's type and not
  // to an idle owner.
  EXPECT_TRUE(b->anim->get_bool("a_Atk"));
  EXPECT_EQ(e.count_with_tag("Amm"), 0u);
}

TEST_F(HeroTest, HumanPlayersBulletsAreMarkedFlyAlongTheUnitsFacingAndExpire) {
  Player_Control* p = avatar({0, 0, 0});
  Hero_Control* h = hero("Hero/Rifleman", *p);
  seconds(1.0);
  // Rotation, angel_move and the mouse position all point the same way, so the aim does not turn
  // the avatar away from 90 degrees during the shot.
  p->transform().set_rotation(Quat::from_z_degrees(90));
  p->angel_move = 90;
  e.input().set_mouse_position(e.main_camera()->world_to_screen(p->transform().position() + Vec3{0, 10, 0}));
  // The result is dropped on purpose: bullets already present are marked as seen and cannot be
  // taken for the shot below.
  new_bullets();
  e.input().set_button("Fire1", true);
  frames(2);
  e.input().set_button("Fire1", false);
  const auto shots = new_bullets();
  ASSERT_EQ(shots.size(), 1u);
  SceneObject* s = shots[0];
  EXPECT_EQ(s->transform().find_child("model")->object().tag(), "player");
  const Vec2 v = s->get<phys::Body2D>()->velocity();
  const float speed = s->get<ScrAmm>()->speed;
  // The flight is compared with the unit's own right axis, not with the direction to the mouse.
  const Vec3 facing = h->transform().right();
  EXPECT_NEAR(v.x, facing.x * speed, 1e-3);
  EXPECT_NEAR(v.y, facing.y * speed, 1e-3);
  // Bullets hang under the shared AmmMap object and not under the unit, so they do not move along
  // with it.
  EXPECT_EQ(s->transform().parent(), &e.find_with_tag("AmmMap").front()->transform());
  const ObjectRef shot = s->ref();
  // Together with the next wait this brackets the lifetime: the bullet is still there after 1.9
  // seconds and gone 0.2 seconds later.
  seconds(1.9);
  EXPECT_TRUE(shot);
  seconds(0.2);
  EXPECT_FALSE(shot);
}

TEST_F(HeroTest, KillOnTheOwnerCreditsTheShootersOwnerOwnSideTakesNoDamage) {
  Player_Control* p = avatar({0, 0, 0});
  AI_Control* b = bot({60, 0, 0});
  // No muzzles, no delay and 6 health, so only the bullets placed by the test matter.
  e.content().put_template("Hero/Target", test_hero(1, "block", 0, 0, 6));
  Hero_Control* mine = hero("Hero/Target", *p);
  Hero_Control* theirs = hero("Hero/Target", *b);
  seconds(1.0);
  // Own side: the avatar's bullet passes its own unit.
  ScrAmm* own = bullet(mine->transform().position(), p);
  frames(1);
  EXPECT_FLOAT_EQ(mine->hero_hp, 6);
  // The bullet must not be used up either: passing its own side costs neither the unit nor the
  // bullet anything.
  EXPECT_FALSE(own->object().marked_for_destroy());
  // Health exactly 0 kills; the kill is reported to the shooter's owner (this peer's avatar).
  const int score = p->player_score, box = p->player_box;
  ScrAmm* shot = bullet(theirs->transform().position(), p);
  shot->atk = 6;
  // Taken before the hit because `theirs` must not be dereferenced once the unit is destroyed.
  const ObjectRef unit = theirs->object().ref();
  frames(2);
  EXPECT_FALSE(unit);
  EXPECT_EQ(p->player_score, score + 10);
  EXPECT_EQ(p->player_box, box + 10);
}

TEST_F(HeroTest, TwoLethalHitsInOneFrameCreditOneKill) {
  Player_Control* p = avatar({0, 0, 0});
  AI_Control* b = bot({60, 0, 0});
  e.content().put_template("Hero/Target", test_hero(1, "block", 0, 0, 6));
  Hero_Control* theirs = hero("Hero/Target", *b);
  seconds(1.0);
  const int score = p->player_score;
  bullet(theirs->transform().position(), p)->atk = 50;
  // Set 0.1 beside the first so that both touch the unit in the same step. Either one is lethal
  // alone, since 6 - 50 is far below 0.
  bullet(theirs->transform().position() + Vec3{0.1f, 0, 0}, p)->atk = 50;
  frames(2);
  // A second report for the already dead unit would make this 20.
  EXPECT_EQ(p->player_score, score + 10);
}

TEST_F(HeroTest, UnitsBeyondTheFiftiethPlaceStayWhereTheyAre) {
  AI_Control* b = bot({0, 0, 0});
  e.content().put_template("Hero/Small", test_hero(1, "block", 0, 0, 6));
  Hero_Control* last = nullptr;
  for (int i = 0; i < 52; ++i) last = hero("Hero/Small", *b);
  // At 10 units a second this allows 30 units of walking, more than the 13 needed to reach the
  // outermost place checked below.
  seconds(3.0);
  EXPECT_EQ(b->hero_count(), 52u);
  // The last of 52 units has index 51 and finds no place, so it remains at the container's origin.
  // Index 49 is the fiftieth and still walks out.
  EXPECT_EQ(last->transform().local_position(), (Vec3{}));
  EXPECT_NEAR(b->hero_container()->child(49)->local_position().length(), 13, 1e-4);
}

TEST_F(HeroTest, UnitsWithoutAnOwnerRemoveThemselves) {
  AI_Control* b = bot({20, 20, 0});
  e.content().put_template("Hero/Lone", test_hero(1, "gun"));
  Hero_Control* h = hero("Hero/Lone", *b);
  const ObjectRef unit = h->object().ref();
  // Only the owner is destroyed here; the unit has to notice the loss and go by itself.
  room->destroy(*b->object().get<room::NetworkView>());
  frames(3);
  EXPECT_FALSE(unit);
  // An owner that is never found: the unit stays where it was made and goes at its first frame.
  SceneObject* stray = room->instantiate("Hero/Lone", {500, 500, 0}, Quat::identity(), 0, {424242});
  ASSERT_NE(stray, nullptr);
  EXPECT_EQ(stray->transform().position(), (Vec3{500, 500, 0}));
  // No parent means that the unit was not taken into any collector's container.
  EXPECT_EQ(stray->transform().parent(), nullptr);
  const ObjectRef stray_ref = stray->ref();
  frames(2);
  EXPECT_FALSE(stray_ref);
}

}  // namespace
}  // namespace rf::test
