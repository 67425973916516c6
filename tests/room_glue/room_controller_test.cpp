// The in-room controller of the game scene, offline and online.
#include "arena/spawn_point.h"
#include "glue_fixture.h"
#include "lobby/ConnectAndJoinRandom.h"
#include "lobby/register_lobby.h"
#include "arena/test_mode.h"

namespace rf::test {
namespace {

// Drives ConnectAndJoinRandom inside a real Engine and judges it by what it leaves behind: the
// scene loaded, the tagged avatars, the room joined and the log text. add_game_scene must run
// after a Peer is built and before "room_game" loads, because that scene holds the controller.
// Most steps need further frames, since room events and scene changes are carried out as the
// engine runs. Offline cases use one Peer and no relay, while the online case runs two against a
// RelayThread.
struct Controller : ::testing::Test {
  void add_game_scene(Peer& p) {
    register_lobby_components(p.engine.registry());
    p.engine.content().put_template("Player", nlohmann::json::parse(
        R"({"name": "Player", "tag": "Player", "components": [{"type": "NetworkView", "sync_transform": true}]})"));
    p.engine.content().put_scene("room_game", nlohmann::json::parse(
        R"({"objects": [{"name": "Room", "components": [{"type": "ConnectAndJoinRandom"}]}]})"));
    // Two empty destinations, so a test can tell by scene name alone where the controller went.
    p.engine.content().put_scene("room_name", nlohmann::json::parse(R"({"objects": []})"));
    p.engine.content().put_scene("room_start", nlohmann::json::parse(R"({"objects": []})"));
  }
};

TEST_F(Controller, OfflineJoinsTheLocalRoomAndPlacesTheAvatar) {
  for (int test_mode : {0, 1}) {
    Peer p(1, 9);
    add_game_scene(p);
    EXPECT_TRUE(p.engine.prefs().set_int("test", test_mode));
    p.engine.singletons().set(std::make_shared<DevRun>());  // test mode is a --dev tool
    p.room->set_offline_mode(true);
    ASSERT_TRUE(p.engine.load_scene_now("room_game"));
    p.engine.frame();
    EXPECT_EQ(p.room->room_name(), "room");
    auto avatars = p.engine.find_with_tag("Player");
    ASSERT_EQ(avatars.size(), 1u);
    const Vec3 at = avatars[0]->transform().position();
    if (test_mode == 1) {
      EXPECT_EQ(at, (Vec3{0, 0, 0}));
    } else {
      EXPECT_EQ(at.x, std::floor(at.x));
      EXPECT_GE(at.x, -200);
      EXPECT_LT(at.y, 200);
    }
    EXPECT_TRUE(avatars[0]->get<room::NetworkView>()->is_mine());
  }
}

TEST_F(Controller, LeavingGoesBackToTheLobbyOnceAfterTwoSeconds) {
  Peer p(1);
  add_game_scene(p);
  p.room->set_offline_mode(true);
  EXPECT_TRUE(p.engine.load_scene_now("room_game"));
  p.engine.frame();
  auto* ctl = p.engine.find("Room")->get<ConnectAndJoinRandom>();
  ctl->on_left_room();
  ctl->on_left_room();  // a second report while one is pending schedules nothing more
  EXPECT_TRUE(ctl->is_pending("goto_RmExit"));
  EXPECT_TRUE(p.engine.log().contains("OnLeftRoom"));
  for (int i = 0; i < 119; ++i) p.engine.frame();
  EXPECT_EQ(p.engine.scene_name(), "room_game");
  p.engine.frame();
  p.engine.frame();
  EXPECT_EQ(p.engine.scene_name(), "room_name");
  EXPECT_EQ(p.engine.scenes_loaded(), (std::vector<std::string>{"arena", "room_game", "room_name"}));
}

TEST_F(Controller, DisconnectionPicksTheSceneByReachabilityAndFailuresAreLogged) {
  for (bool reachable : {true, false}) {
    Peer p(1);
    add_game_scene(p);
    p.engine.set_internet_reachable(reachable);
    p.room->set_offline_mode(true);
    EXPECT_TRUE(p.engine.load_scene_now("room_game"));
    p.engine.frame();
    p.room->disconnect();
    p.engine.frame();
    p.engine.frame();
    EXPECT_EQ(p.engine.scene_name(), reachable ? "room_name" : "room_start");
  }
  Peer p(1);
  add_game_scene(p);
  EXPECT_TRUE(p.engine.load_scene_now("room_game"));
  p.engine.find("Room")->get<ConnectAndJoinRandom>()->on_connection_failed(room::DisconnectCause::ExceptionOnConnect);
  EXPECT_TRUE(p.engine.log().contains("Cause: ExceptionOnConnect"));
}

TEST_F(Controller, OnlineRandomJoinFallsBackToANewRoomForEight) {
  RelayThread relay;
  Peer a(relay.port(), 1), b(relay.port(), 2);
  for (Peer* p : {&a, &b}) {
    add_game_scene(*p);
    EXPECT_TRUE(p->room->connect("eu", "test-1"));
  }
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.room->in_lobby() && b.room->in_lobby(); }));
  EXPECT_TRUE(a.engine.load_scene_now("room_game"));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.room->in_room(); }));
  EXPECT_TRUE(b.engine.load_scene_now("room_game"));
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    return b.room->in_room() && a.engine.find_with_tag("Player").size() == 2 && b.engine.find_with_tag("Player").size() == 2;
  }));
  EXPECT_EQ(a.room->room_name(), b.room->room_name());
  // A pause hands the master role to the next player.
  a.engine.set_application_paused(true);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.room->is_master(); }));
  EXPECT_TRUE(a.engine.log().contains("Pause"));
}

// Two players whose generators draw alike: the second avatar finds the first one's copy in the
// messages of its joined frame and keeps clear of it instead of landing on the same spot.
TEST_F(Controller, TwoPlayersDrawingAlikeDoNotSpawnOnOneSpot) {
  RelayThread relay;
  Peer a(relay.port(), 5), b(relay.port(), 5);
  for (Peer* p : {&a, &b}) {
    add_game_scene(*p);
    EXPECT_TRUE(p->room->connect("eu", "test-1"));
  }
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.room->in_lobby() && b.room->in_lobby(); }));
  EXPECT_TRUE(a.engine.load_scene_now("room_game"));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.engine.find_with_tag("Player").size() == 1; }));
  EXPECT_TRUE(b.engine.load_scene_now("room_game"));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.engine.find_with_tag("Player").size() == 2; }));
  Vec3 mine, theirs;
  for (SceneObject* o : b.engine.find_with_tag("Player"))
    (o->get<room::NetworkView>()->is_mine() ? mine : theirs) = o->transform().position();
  EXPECT_GE(planar_distance(mine, theirs), SpawnRules::kFighterGap) << mine.x << "," << mine.y;
}

}  // namespace
}  // namespace rf::test
