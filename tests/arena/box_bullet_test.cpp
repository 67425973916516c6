// Boxes and their rewards, bullets meeting bullets, and the ammo ray.
#include "arena/Control_Amm.h"
#include "arena/ScrBox.h"
#include "arena_fixture.h"
#include "platform/engine/sprite.h"
#include "platform/physics/body2d.h"
#include "platform/physics/collider2d.h"

namespace rf::test {
namespace {

// Places game objects on top of each other, runs physics or whole frames, and checks what is left.
// Box tests put a ScrBox where a bullet, unit or collector stands, then read the box's visibility
// and the owner's counters. Bullet tests overlap two ScrAmm and compare their hp, and ray tests
// stand bullets near a wall to see which remain. Destruction takes effect at the end of a frame,
// so a test that expects a removal takes an ObjectRef beforehand and asks that instead of the raw
// pointer.
class BoxTest : public ArenaTest {
 protected:
  // Gives null when the spawn yields no object or the object has no ScrBox, so a caller can assert
  // on the result.
  ScrBox* box(Vec3 at) {
    SceneObject* o = e.spawn("Box", at);
    return o ? o->get<ScrBox>() : nullptr;
  }
  // True only with both the picture and the collider on. A false result therefore needs just one
  // of them to be off.
  static bool shown(const ScrBox& b) {
    const auto* sprite = b.object().get_in_children<Sprite>();
    return sprite->enabled() && b.object().get<phys::Collider2D>()->enabled();
  }
};

// Who breaks the box, and what the credited collector gets.
enum class Breaker { avatar_bullet, bot_bullet, avatar_hero, bot_hero, avatar, bot };

TEST_F(BoxTest, EveryBreakerIsPaidFromTheTableAndTheBoxGoes) {
  struct Case {
    Breaker breaker;
    int box_points;
    const char* what;
  };
  // The points differ by breaker, but the score rises by 1 in all rows. A hero unit pays 30
  // whoever owns it, while bullets and touches pay 10 to an avatar and 20 to a bot.
  const Case cases[] = {
      {Breaker::avatar_bullet, 10, "bullet of an avatar's hero"},
      {Breaker::bot_bullet, 20, "bullet of a bot's hero"},
      {Breaker::avatar_hero, 30, "avatar's hero unit"},
      {Breaker::bot_hero, 30, "bot's hero unit"},
      {Breaker::avatar, 10, "avatar touching"},
      {Breaker::bot, 20, "bot touching"},
  };
  float x = -150;
  for (const Case& c : cases) {
    // Runs from -110 to 90, which keeps the collectors of successive rows 40 units apart in the
    // shared world.
    x += 40;
    const bool by_bot = c.breaker == Breaker::bot_bullet || c.breaker == Breaker::bot_hero || c.breaker == Breaker::bot;
    // The cast gives both branches of the conditional one common pointer type.
    Collector* owner = by_bot ? static_cast<Collector*>(bot({x, 0, 0})) : avatar({x, 0, 0});
    ASSERT_NE(owner, nullptr);
    Vec3 at{x, 10, 0};  // clear of the collector
    ObjectRef bullet_ref;
    if (c.breaker == Breaker::avatar_hero || c.breaker == Breaker::bot_hero) {
      Hero_Control* h = hero("Hero/Rampart", *owner);
      // A new unit walks from its container's origin to its place, so its position is read after
      // it has had time to settle.
      seconds(1.0);
      at = h->transform().position();
    } else if (c.breaker == Breaker::avatar || c.breaker == Breaker::bot) {
      at = owner->transform().position() + Vec3{1, 0, 0};
    }
    // Read after the collector and unit are set up but before the box exists, so the differences
    // below hold the box's reward alone.
    const int box0 = owner->player_box, score0 = owner->player_score;
    ScrBox* b = box(at);
    ASSERT_NE(b, nullptr);
    const ObjectRef box_ref = b->object().ref();
    if (c.breaker == Breaker::avatar_bullet || c.breaker == Breaker::bot_bullet)
      bullet_ref = bullet(at, owner)->object().ref();
    // No frame ends here, so b can still be dereferenced on the next line. After frames(1) only
    // box_ref may be asked.
    physics->physics_step(e);  // the contact, without the end of a frame
    EXPECT_FALSE(shown(*b)) << c.what << ": hidden at once";
    EXPECT_EQ(owner->player_box, box0 + c.box_points) << c.what;
    EXPECT_EQ(owner->player_score, score0 + 1) << c.what;
    frames(1);
    EXPECT_FALSE(box_ref) << c.what;
    // Only the two bullet rows fill this ref. In the others it stays null and would test false
    // without proving anything.
    if (!bullet_ref.id().is_null()) {
      EXPECT_FALSE(bullet_ref) << c.what << ": the bullet bursts";
    }
    EXPECT_EQ(owner->player_box, box0 + c.box_points) << c.what << ": paid once";
  }
}

// The bullet waits 20 units from the box until its shooter is gone. Moving it earlier would test a
// contact with a living shooter.
TEST_F(BoxTest, ABulletWhoseShooterIsGoneBurstsAndTheBoxStays) {
  AI_Control* b = bot({50, 50, 0});
  ScrBox* bx = box({0, 20, 0});
  ScrAmm* shot = bullet({0, 40, 0}, b);
  room->destroy(*b->object().get<room::NetworkView>());
  frames(1);  // the shooter goes at the end of this frame
  const ObjectRef shot_ref = shot->object().ref(), box_ref = bx->object().ref();
  shot->transform().set_position({0, 20, 0});
  frames(1);
  EXPECT_FALSE(shot_ref);
  EXPECT_TRUE(box_ref);
  EXPECT_TRUE(shown(*bx));
}

TEST_F(BoxTest, OtherObjectsLeaveTheBoxAlone) {
  ScrBox* bx = box({0, 20, 0});
  SceneObject* thing = e.create_object("Thing");
  thing->transform().set_position({0, 20, 0});
  thing->add<phys::Collider2D>();
  frames(2);
  EXPECT_TRUE(shown(*bx));
  EXPECT_TRUE(bx->object().ref());
}

class BulletTest : public ArenaTest {};

TEST_F(BulletTest, BulletsOfDifferentShootersWearEachOtherDownBelowZero) {
  struct Case {
    float hp_a, hp_b, atk;
    bool a_survives, b_survives;
  };
  // A bullet loses the other's atk and bursts only below 0. In the last row 4 - 5 = -1 goes while
  // 6 - 5 = 1 stays.
  const Case cases[] = {
      {5, 5, 5, true, true},    // both end at exactly 0 and survive
      {4, 4, 5, false, false},  // both below 0: both burst from one meeting
      {4, 6, 5, false, true},
  };
  AI_Control* one = bot({100, 100, 0});
  AI_Control* two = bot({-100, 100, 0});
  float x = -100;
  for (const Case& c : cases) {
    // Pairs stand at -70, -40 and -10, so survivors of one row stay clear of the next.
    x += 30;
    ScrAmm* a = bullet({x, 0, 0}, one);
    ScrAmm* b = bullet({x + 0.1f, 0, 0}, two);
    a->hp = c.hp_a;
    b->hp = c.hp_b;
    a->atk = b->atk = c.atk;
    const ObjectRef ra = a->object().ref(), rb = b->object().ref();
    // Both bullets are stopped so that they stay overlapped for the one frame that is run.
    a->object().get<phys::Body2D>()->set_velocity({});
    b->object().get<phys::Body2D>()->set_velocity({});
    frames(1);
    EXPECT_EQ(bool(ra), c.a_survives) << c.hp_a << " vs " << c.atk;
    EXPECT_EQ(bool(rb), c.b_survives) << c.hp_b << " vs " << c.atk;
    // The pointer may be read only while the ref still resolves.
    if (ra) {
      EXPECT_FLOAT_EQ(a->hp, c.hp_a - c.atk);
    }
  }
}

TEST_F(BulletTest, OneShootersBulletsPassAndAnOrphanTakesNoDamageButDealsIt) {
  AI_Control* one = bot({100, 100, 0});
  AI_Control* two = bot({-100, 100, 0});
  ScrAmm* a = bullet({0, 0, 0}, one);
  ScrAmm* b = bullet({0.1f, 0, 0}, one);
  frames(1);
  EXPECT_FLOAT_EQ(a->hp, 4);
  EXPECT_FLOAT_EQ(b->hp, 4);
  // An orphan: its shooter is gone by the time the meeting begins.
  ScrAmm* orphan = bullet({50, 0, 0}, two);
  // Starts 30 units away so that the meeting begins after the shooter's removal. The 100 hp lets
  // it survive the orphan's hit, so its loss can be measured.
  ScrAmm* live = bullet({50, 30, 0}, one);
  live->hp = 100;
  room->destroy(*two->object().get<room::NetworkView>());
  frames(1);
  live->transform().set_position({50.1f, 0, 0});
  frames(1);
  EXPECT_FLOAT_EQ(orphan->hp, 4);
  EXPECT_FLOAT_EQ(live->hp, 100 - orphan->atk);
}

class AmmoRayTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    SceneObject* o = e.create_object("AmmControl");
    ray = o->add<Control_Amm>();
    // The mask holds one bit per layer, while e.layer() gives an index, hence the shift.
    ray->layer = 1u << e.layer("Wall");
  }
  void wall(Vec3 at) {
    SceneObject* w = e.create_object("Wall");
    // The ray sees only layers in its mask, so a wall left on another layer would stop nothing.
    w->set_layer(e.layer("Wall"));
    w->transform().set_position(at);
    auto* c = w->add<phys::Collider2D>();
    (void)c;
  }
  // A bullet standing still at `at`.
  ObjectRef still_bullet(Vec3 at) {
    ScrAmm* b = bullet(at, nullptr);
    b->object().get<phys::Body2D>()->set_velocity({});
    return b->object().ref();
  }
  Control_Amm* ray = nullptr;
};

TEST_F(AmmoRayTest, AnObstacleWithinOneUnitOnPlusXStopsTheBulletOtherSidesDoNot) {
  // Walls are 1×1; a bullet's ray reaches 1 unit along +x from its centre.
  wall({0, 0, 0});
  const ObjectRef west = still_bullet({-1.2f, 0, 0});       // wall face 0.7 ahead
  const ObjectRef east = still_bullet({1.2f, 0, 0});        // the wall is behind it
  const ObjectRef far = still_bullet({-2.0f, 5, 0});        // nothing on its row
  // Its row at 0.3 still crosses the wall, which reaches up to 0.5. Distance alone spares it: from
  // -1.6 to the face at -0.5 is 1.1.
  const ObjectRef short_ = still_bullet({-1.6f, 0.3f, 0});  // wall face 1.1 ahead: out of reach
  frames(1);
  frames(1);
  EXPECT_FALSE(west);
  EXPECT_TRUE(east);
  EXPECT_TRUE(far);
  EXPECT_TRUE(short_);
}

TEST_F(AmmoRayTest, TheBulletsOwnColliderAsNearestHitSavesIt) {
  // The bullet stands where `west` burst in the previous test. With its own layer in the mask, its
  // own collider is hit before the wall face 0.7 ahead.
  ray->layer |= 1u << e.layer("Amm");  // bullets' own layer: the ray starts inside the bullet
  wall({0, 0, 0});
  const ObjectRef b = still_bullet({-1.2f, 0, 0});
  frames(2);
  EXPECT_TRUE(b);
}

}  // namespace
}  // namespace rf::test
