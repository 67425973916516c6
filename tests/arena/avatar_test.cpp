// The avatar: ring places, movement and clamping, aim and firing, regeneration, hits and the
// camera follow.
#include <cmath>

#include "arena/FollowTarget.h"
#include "arena/UI_Hero.h"
#include "arena/test_mode.h"
#include "arena_fixture.h"
#include "data/pref_keys.h"
#include "platform/engine/camera.h"
#include "platform/engine/sound_source.h"

namespace rf::test {
namespace {

TEST(RingPlaces, RingsOfSixAPlacesWithEvenRingsTurnedBy45Degrees) {
  const Collector::RingPlaces places = Collector::ring_places();
  // Expected: per ring its own start angle, then the step added place by place in single precision.
  size_t k = 0;
  for (int ring = 1; k < places.size(); ++ring) {
    float degrees = ring % 2 == 0 ? 45.0f : 0.0f;
    const float step = 360.0f / static_cast<float>(6 * ring);
    const float radius = static_cast<float>(3 * ring + 1);
    for (int j = 0; j < 6 * ring && k < places.size(); ++j, ++k) {
      const float rad = degrees * 0.017453292f;
      const Vec3 want{static_cast<float>(std::sin(double(rad))) * radius,
                      static_cast<float>(std::cos(double(rad))) * radius, 0};
      EXPECT_EQ(places[k].x, want.x) << "place " << k;
      EXPECT_EQ(places[k].y, want.y) << "place " << k;
      EXPECT_EQ(places[k].z, 0.0f);
      EXPECT_NEAR(std::hypot(places[k].x, places[k].y), radius, 1e-4) << "place " << k;
      degrees += step;
    }
  }
  // Ring 1 starts straight up (+y), ring 2 (place 6) at 45°, ring 3 (place 18) up again, ring 4 at 45°.
  EXPECT_EQ(places[0].x, 0.0f);
  EXPECT_EQ(places[0].y, 4.0f);
  EXPECT_NEAR(places[6].x, 7 * std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(places[6].y, 7 * std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(places[18].y, 10.0f, 1e-6);
  EXPECT_NEAR(places[36].x, 13 * std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(places[17].x, 7 * std::sin(375 * 0.017453292f), 1e-5);  // the last of ring 2: 45 + 11·30
}

class AvatarTest : public ArenaTest {};

TEST_F(AvatarTest, LocalAvatarRegistersItselfAndTakesTheLocalLayer) {
  Player_Control* p = avatar({10, 20, 0});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(UI_Hero::In(e)->player.get(), p);
  EXPECT_EQ(FollowTarget::In(e)->target, p->object().ref());
  EXPECT_EQ(p->object().layer(), e.layer("PlayerMe"));
  EXPECT_TRUE(p->Control_PC);
  EXPECT_TRUE(e.find_with_tag("UIControlPlayer").empty());  // hidden on desktops
  EXPECT_EQ(p->player_name, room->nickname());
  ASSERT_NE(p->object().transform().find_child("Make"), nullptr);
  EXPECT_EQ(p->object().transform().find_child("Make")->position(), (Vec3{10, 20, 0}));
}

TEST_F(AvatarTest, MovementIsCappedAtSpeedAndClampedToTheArena) {
  struct Case {
    Vec3 from;
    float h, v;
    int frames;
    Vec3 want;
  };
  const float s = 15.0f / 60.0f;  // the template's speed, one frame
  const Case cases[] = {
      {{0, 0, 0}, 1, 1, 1, {s * std::sqrt(0.5f), s * std::sqrt(0.5f), 0}},  // diagonal: no faster
      {{0, 0, 0}, 0.01f, 0, 1, {0.01f, 0, 0}},                              // small deflection: less
      {{199.9f, -199.9f, 0}, 1, -1, 30, {200, -200, 0}},
      {{-199.5f, 199.5f, 0}, -1, 1, 30, {-200, 200, 0}},
  };
  for (const Case& c : cases) {
    Player_Control* p = avatar(c.from);
    e.input().set_axis("Horizontal", c.h);
    e.input().set_axis("Vertical", c.v);
    frames(c.frames);
    const Vec3 at = p->transform().position();
    EXPECT_NEAR(at.x, c.want.x, 1e-4) << c.h << "," << c.v;
    EXPECT_NEAR(at.y, c.want.y, 1e-4) << c.h << "," << c.v;
    room->destroy(*p->object().get<room::NetworkView>());
    frames(1);
  }
}

TEST_F(AvatarTest, MouseAimTurnsTowardTheCursorAndFireRaisesTheFlag) {
  Player_Control* p = avatar({0, 0, 0});
  frames(1);  // let the camera settle on the avatar
  const Camera* cam = e.main_camera();
  e.input().set_mouse_position(cam->world_to_screen(p->transform().position() + Vec3{-3, 3, 0}));
  e.input().set_button("Fire1", true);
  e.log().clear();
  frames(1);
  EXPECT_NEAR(p->angel_move, 135, 0.05);
  EXPECT_TRUE(p->anim->get_bool("a_Atk"));
  EXPECT_TRUE(e.log().contains("开枪"));
  EXPECT_TRUE(e.log().contains("音效正在播放"));
  // One frame turns by the blend factor 7·dt; many frames settle on the aim.
  frames(120);
  EXPECT_NEAR(p->transform().rotation().z_degrees(), 135, 0.05);
  e.input().set_button("Fire1", false);
  frames(1);
  EXPECT_FALSE(p->anim->get_bool("a_Atk"));
}

// The name stays over its fighter whichever way the fighter faces: the canvas turns back upright
// about the fighter's centre, so the label above it must not swing round with the body.
TEST_F(AvatarTest, NameLabelsStayAboveTheirFighterWhicheverWayItFaces) {
  Player_Control* p = avatar({0, 0, 0});
  AI_Control* b = bot({30, 0, 0});
  for (const float degrees : {0.0f, 90.0f, 180.0f, 270.0f, 135.0f}) {
    p->angel_move = degrees;
    b->transform().set_rotation(Quat::from_z_degrees(degrees));
    frames(200);  // the avatar turns toward its aim; the bot's facing is set each frame only when it aims
    b->transform().set_rotation(Quat::from_z_degrees(degrees));
    frames(1);
    for (const Collector* c : {static_cast<const Collector*>(p), static_cast<const Collector*>(b)}) {
      const Vec3 body = c->transform().position();
      const Vec3 label = c->txt_name->object().transform().position();
      EXPECT_NEAR(label.x, body.x, 1e-3) << c->player_name << " facing " << degrees;
      EXPECT_GT(label.y, body.y + 1) << c->player_name << " facing " << degrees;
    }
  }
}

TEST_F(AvatarTest, SoundNotPlayingIsLogged) {
  Player_Control* p = avatar({0, 0, 0});
  p->object().get<SoundSource>()->clip_length = 0;  // a source without a clip never plays
  e.input().set_button("Fire1", true);
  frames(1);
  EXPECT_TRUE(e.log().contains("音效没有播放"));
}

class PhoneAvatarTest : public ArenaTest {
 protected:
  PhoneAvatarTest() : ArenaTest(PlatformKind::android) {}
};

TEST_F(PhoneAvatarTest, SticksMoveAimAndFire) {
  Player_Control* p = avatar({0, 0, 0});
  EXPECT_FALSE(p->Control_PC);
  EXPECT_EQ(e.find_with_tag("UIControlPlayer").size(), 1u);
  e.input().set_button("Fire1", true);  // no desktop controls on a phone
  e.input().set_axis("Horizontal", 1);  // the stick wins over the axes while touched
  e.input().set_joystick("Move", {.touched = true, .horizontal = 0, .vertical = -1, .distance = 1});
  e.input().set_joystick("Atk", {.touched = true, .horizontal = 0, .vertical = 1, .distance = 0.4f});
  frames(1);
  EXPECT_NEAR(p->transform().position().y, -15.0f / 60.0f, 1e-5);
  EXPECT_NEAR(p->transform().position().x, 0, 1e-6);
  EXPECT_NEAR(p->angel_move, 90, 1e-4);
  EXPECT_FALSE(p->anim->get_bool("a_Atk"));  // distance 0.4 does not fire
  e.input().set_joystick("Atk", {.touched = true, .horizontal = 0, .vertical = 1, .distance = 0.6f});
  frames(1);
  EXPECT_TRUE(p->anim->get_bool("a_Atk"));
}

TEST_F(PhoneAvatarTest, NoInputStandsStillAndKeepsItsFacing) {
  Player_Control* p = avatar({5, 5, 0});
  p->angel_move = 90;
  p->transform().set_rotation(Quat::from_z_degrees(90));
  frames(10);
  EXPECT_EQ(p->transform().position(), (Vec3{5, 5, 0}));
  EXPECT_FALSE(p->anim->get_bool("a_Atk"));
  EXPECT_NEAR(p->transform().rotation().z_degrees(), 90, 1e-3);
}

TEST_F(AvatarTest, RegenerationAddsFivePerSecondBelowTheMaximumAndPublishesTheScore) {
  Player_Control* p = avatar();
  p->player_hp = p->player_hpmax - 1;
  p->player_score = 42;
  seconds(1.0);
  EXPECT_FLOAT_EQ(p->player_hp, p->player_hpmax + 4);
  seconds(3.0);
  EXPECT_FLOAT_EQ(p->player_hp, p->player_hpmax + 4);  // at or above the maximum: no more
  EXPECT_EQ(room->local_player()->property("score"), 42);
}

TEST_F(AvatarTest, TestModeAndRewardFlagSetTheStartingBoxPoints) {
  e.singletons().set(std::make_shared<DevRun>());  // test mode is a --dev tool
  EXPECT_TRUE(e.prefs().set_int(pref::kTest, 1));
  EXPECT_EQ(avatar({0, 0, 0})->player_box, Player_Control::kTestBox);
  EXPECT_TRUE(e.prefs().set_int(pref::kReward, 1));
  EXPECT_EQ(avatar({50, 0, 0})->player_box, Player_Control::kRewardBox);
  EXPECT_EQ(e.prefs().get_int(pref::kReward), 0);
}

TEST_F(AvatarTest, BulletsOfOtherShootersHurtOwnBulletsPassThrough) {
  Player_Control* p = avatar({0, 0, 0});
  AI_Control* b = bot({100, 100, 0});
  const float hp = p->player_hp;
  ScrAmm* own = bullet({0, 0, 0}, p);
  frames(1);
  EXPECT_FLOAT_EQ(p->player_hp, hp);
  EXPECT_FALSE(own->object().marked_for_destroy());
  ScrAmm* foe = bullet({0.5f, 0, 0}, b);
  const float atk = foe->atk;
  const ObjectRef foe_ref = foe->object().ref();
  frames(1);
  EXPECT_FLOAT_EQ(p->player_hp, hp - atk);
  EXPECT_FALSE(foe_ref);  // removed at the end of the frame
  // A shooter that is gone still does damage.
  ScrAmm* orphan = bullet({-0.5f, 0, 0}, b);
  room->destroy(*b->object().get<room::NetworkView>());
  frames(1);
  EXPECT_FLOAT_EQ(p->player_hp, hp - 2 * atk);
  (void)orphan;
}

TEST_F(AvatarTest, DeathOnTheOwnerRemovesThePlayersObjectsAndShowsTheEndPanel) {
  Player_Control* p = avatar({0, 0, 0});
  AI_Control* b = bot({100, 100, 0});
  Hero_Control* h = hero("Hero/Rampart", *p);
  ASSERT_NE(h, nullptr);
  seconds(1.0);  // the unit walks out to its ring place, clear of the bullet below
  const ObjectRef me = p->object().ref(), unit = h->object().ref();
  p->player_hp = 1;
  bullet({0, 0, 0}, b);
  frames(2);
  EXPECT_FALSE(me);
  EXPECT_FALSE(unit);
  EXPECT_TRUE(UI_Hero::In(e)->panel_end->active());
  EXPECT_EQ(UI_Hero::In(e)->player.get(), nullptr);  // the HUD sees the avatar as gone
}

TEST_F(AvatarTest, AddScoreAddsTenAndTen) {
  Player_Control* p = avatar();
  const int score = p->player_score, box = p->player_box;
  p->object().get<room::NetworkView>()->call_player(room->local_player()->actor, "AddScore");
  frames(1);
  EXPECT_EQ(p->player_score, score + 10);
  EXPECT_EQ(p->player_box, box + 10);
}

TEST_F(AvatarTest, KillCreditComesNoFasterThanKillsCan) {
  Player_Control* p = avatar();
  room::NetworkView* v = p->object().get<room::NetworkView>();
  const int score = p->player_score;
  const auto credit = [&](int n) {
    for (int i = 0; i < n; ++i) v->receive_call(Collector::kAddScore, room::CallInfo{room->local_actor()}, {});
  };
  credit(1000);  // a flood within one frame, from this peer itself (others need their hits first)
  EXPECT_EQ(p->player_score, score + 10 * int(Collector::kKillCreditBurst));
  EXPECT_EQ(p->dropped_kill_credits(), 1000u - uint64_t(Collector::kKillCreditBurst));
  // The allowance comes back at the rate real kills reach.
  const int before = p->player_score;
  seconds(1.0);
  credit(100);
  const int gained = (p->player_score - before) / 10;
  EXPECT_GE(gained, int(Collector::kKillCreditsPerSecond) - 1);
  EXPECT_LE(gained, int(Collector::kKillCreditsPerSecond) + 1);
}

TEST_F(AvatarTest, HeroRingHidesFarFromTheCamera) {
  Player_Control* p = avatar({0, 0, 0});
  hero("Hero/Rampart", *p);
  FollowTarget::In(e)->target = ObjectRef();  // hold the camera at the origin
  p->transform().set_position({59, 0, 0});
  seconds(1.0);
  EXPECT_TRUE(p->hero->active());
  p->transform().set_position({45, 45, 0});  // 63.6 away
  seconds(1.0);
  EXPECT_FALSE(p->hero->active());
  EXPECT_EQ(e.count_with_tag("Hero"), 0u);
}

TEST_F(AvatarTest, CameraCoversFifteenPercentOfTheGapEachFrameAndKeepsItsDepth) {
  SceneObject* cam = &e.main_camera()->object();
  frames(5);
  EXPECT_EQ(cam->transform().position(), (Vec3{0, 0, -10}));  // no avatar: the camera stays
  Player_Control* p = avatar({100, 0, 0});
  frames(1);
  EXPECT_NEAR(cam->transform().position().x, 15, 1e-4);
  EXPECT_EQ(cam->transform().position().z, -10);
  frames(1);
  EXPECT_NEAR(cam->transform().position().x, 15 + 0.15f * 85, 1e-3);
  (void)p;
}

}  // namespace
}  // namespace rf::test
