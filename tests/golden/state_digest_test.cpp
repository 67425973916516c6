// The state digest sees each piece of state it is meant to cover: one small change anywhere
// changes it, and the same state always reads the same.
#include <functional>
#include <string>

#include "arena/ScrBox.h"
#include "platform/physics/body2d.h"
#include "tests/arena/arena_fixture.h"
#include "tests/golden/state_digest.h"

namespace rf::test {
namespace {

// An avatar with two hero units, a bullet in flight and a box, a few frames in.
struct SmallMatch {
  // The engine is declared first because the constructor fills the pointers below from it; they
  // point into this engine and own nothing.
  Engine e{arena_config()};
  room::RoomClient* room = nullptr;
  Player_Control* avatar = nullptr;
  Hero_Control* heroes[2] = {};
  ScrAmm* bullet = nullptr;
  SceneObject* box = nullptr;

  SmallMatch() {
    set_up_engine(e);
    room = e.module<room::RoomClient>();
    // The order matters here: offline mode lets the room be created without a server, and the room
    // exists before anything is instantiated through it.
    room->set_offline_mode(true);
    EXPECT_TRUE(room->create_room({.name = "room"}));
    e.content().put_scene("digest_test", small_arena_scene());
    EXPECT_TRUE(e.load_scene_now("digest_test"));
    avatar = room->instantiate("Player", {}, Quat::identity())->get<Player_Control>();
    // Each hero is handed the avatar's view id as its creation data, so the avatar has to be made
    // first.
    for (int i = 0; i < 2; ++i)
      heroes[i] = room->instantiate("Hero/Rifleman", {500, 500, 0}, Quat::identity(), 0, {avatar->view()->id()})
                      ->get<Hero_Control>();
    bullet = e.spawn("Amm/Rifle", {20, 20, 0})->get<ScrAmm>();
    // The shooter is set by hand, which gives the "bullet shooter" case a reference to clear.
    bullet->player_ref = avatar->object().ref();
    box = e.spawn("Box", {-20, 30, 0});
    for (int i = 0; i < 3; ++i) e.frame();
  }
};

// Builds a new match for each change, so changes never pile up and the result differs from the
// base by that one change alone. This relies on two fresh matches reading the same, which the test
// below checks.
uint64_t digest_after(const std::function<void(SmallMatch&)>& change) {
  SmallMatch m;
  change(m);
  return arena_state_digest().of(m.e);
}

TEST(StateDigest, TheSameStateReadsTheSameAndLeavesTheStateAlone) {
  SmallMatch a, b;
  const StateDigest d = arena_state_digest();
  const uint64_t first = d.of(a.e);
  EXPECT_EQ(first, d.of(a.e));
  EXPECT_EQ(first, d.of(b.e));  // another engine, other addresses, the same state
  // The same comparison with a quantum above 0, which takes the rounding branch of the float
  // writers instead of the exact bits.
  EXPECT_EQ(arena_state_digest(1e-3f).of(a.e), arena_state_digest(1e-3f).of(b.e));
}

TEST(StateDigest, EachCoveredChangeChangesTheDigest) {
  // The base goes through the same helper with an empty change, so building the match cannot
  // account for a difference.
  const uint64_t base = digest_after([](SmallMatch&) {});
  const struct {
    const char* what;
    std::function<void(SmallMatch&)> change;
  } cases[] = {
      {"bullet speed", [](SmallMatch& m) { m.bullet->speed += 1; }},
      {"bullet durability", [](SmallMatch& m) { m.bullet->hp -= 1; }},
      {"bullet shooter", [](SmallMatch& m) { m.bullet->player_ref = ObjectRef(); }},
      {"bullet velocity", [](SmallMatch& m) { m.bullet->object().get<phys::Body2D>()->set_velocity({0, 1}); }},
      {"bullet active", [](SmallMatch& m) { m.bullet->object().set_active(false); }},
      {"box position", [](SmallMatch& m) { m.box->transform().set_position({-20, 30.01f, 0}); }},
      {"box removed", [](SmallMatch& m) {
         m.e.destroy(m.box);
         m.e.frame();
       }},
      {"hero health", [](SmallMatch& m) { m.heroes[0]->hero_hp -= 1; }},
      {"hero muzzle turn", [](SmallMatch& m) { m.heroes[0]->int_mGun += 1; }},
      {"hero next shot", [](SmallMatch& m) { m.heroes[0]->time += 0.5; }},
      {"hero order on the ring", [](SmallMatch& m) { m.heroes[1]->transform().set_sibling_index(0); }},
      {"avatar box points", [](SmallMatch& m) { m.avatar->player_box += 1; }},
      {"avatar score", [](SmallMatch& m) { m.avatar->player_score += 1; }},
      {"avatar health", [](SmallMatch& m) { m.avatar->player_hp -= 1; }},
      {"avatar aim", [](SmallMatch& m) { m.avatar->angel_move += 1; }},
      {"avatar turned", [](SmallMatch& m) { m.avatar->transform().set_rotation(Quat::from_z_degrees(1)); }},
      {"a random draw", [](SmallMatch& m) { m.e.random().next(); }},
      {"a pending timer", [](SmallMatch& m) { m.bullet->after("later", 5, [] {}); }},
      {"one more frame", [](SmallMatch& m) { m.e.frame(); }},
  };
  // Each case is compared with the base, not with the other cases. EXPECT lets the loop go on
  // after a failure, so one run names each kind of state the digest missed.
  for (const auto& c : cases) EXPECT_NE(digest_after(c.change), base) << c.what;
}

}  // namespace
}  // namespace rf::test
