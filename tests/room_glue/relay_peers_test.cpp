// Several real clients against a real relay on loopback, through the engine glue.
#include "glue_fixture.h"

namespace rf::test {
namespace {

struct RelayPeers : ::testing::Test {
  RelayThread relay;
  Peer a{relay.port(), 1}, b{relay.port(), 2};
  void SetUp() override {
    ASSERT_TRUE(join(a, {&a, &b}));
    ASSERT_TRUE(join(b, {&a, &b}));
    ASSERT_EQ(a.room->room_name(), b.room->room_name());
    ASSERT_TRUE(a.room->is_master());
  }
  Ship* copy_on(Peer& p, room::ViewId id) {
    room::NetworkView* v = p.room->find_view(id);
    return v ? v->object().get<Ship>() : nullptr;
  }
};

TEST_F(RelayPeers, CopiesFollowTheOwnerAndCallsReachTheOwner) {
  SceneObject* ship = a.room->instantiate("Ship", {10, 0, 0}, Quat::identity(), 0, {int32_t(7)});
  ASSERT_NE(ship, nullptr);
  const room::ViewId id = ship->get<room::NetworkView>()->id();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return copy_on(b, id) != nullptr; }));
  room::NetworkView* remote = b.room->find_view(id);
  EXPECT_FALSE(remote->is_mine());
  EXPECT_EQ(remote->owner(), a.room->local_player()->actor);
  EXPECT_EQ(room::value_int(remote->instantiation_data(), 0), 7);

  // Transform, animator flag and state stream flow from the owner's copy.
  ship->transform().set_position({20, 5, 0});
  ship->get<Animator>()->set_bool("a_Atk", true);
  ship->get<Ship>()->hp = 61;
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    return std::abs(remote->transform().position().x - 20) < 0.01f && remote->object().get<Animator>()->get_bool("a_Atk") &&
           copy_on(b, id)->hp == 61;
  }));

  // B calls the owner; A's copy runs it with B as the sender.
  remote->call_player(remote->owner(), Ship::kHit, Ship::damage(3));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return ship->get<Ship>()->hits == 1; }));
  EXPECT_EQ(ship->get<Ship>()->last_sender, b.room->local_player()->actor);
  EXPECT_EQ(copy_on(b, id)->hits, 0);  // addressed to one player only
}

TEST_F(RelayPeers, RoomObjectWithoutOwnerSendsToOthersAndTransfersOnRequest) {
  SceneObject* rock = a.room->instantiate_room_object("Ship", {0, 0, 0}, Quat::identity());
  ASSERT_NE(rock, nullptr);
  const room::ViewId id = rock->get<room::NetworkView>()->id();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return copy_on(b, id) != nullptr; }));
  // No owning player: the call goes to every other peer, not back to the sender.
  b.room->find_view(id)->call_player(0, Ship::kHit, Ship::damage(1));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return rock->get<Ship>()->hits == 1; }));
  run_for({&a, &b}, 20);
  EXPECT_EQ(copy_on(b, id)->hits, 0);

  // B asks for it, the master agrees by the object's rule, and both peers see the new owner.
  b.room->request_ownership(*b.room->find_view(id));
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    return rock->get<room::NetworkView>()->owner() == b.room->local_player()->actor && b.room->find_view(id)->is_mine();
  }));
  EXPECT_FALSE(rock->get<room::NetworkView>()->is_mine());
}

TEST_F(RelayPeers, PausedQueueAndLevelLoadHoldMessagesWithoutLosingThem) {
  SceneObject* ship = a.room->instantiate("Ship", {}, Quat::identity());
  const room::ViewId id = ship->get<room::NetworkView>()->id();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return copy_on(b, id) != nullptr; }));
  b.room->pause_queue();
  for (int i = 0; i < 5; ++i) ship->get<room::NetworkView>()->call_others(Ship::kHit, Ship::damage(1));
  run_for({&a, &b}, 100);
  EXPECT_EQ(copy_on(b, id)->hits, 0);
  b.room->resume_queue();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return copy_on(b, id)->hits == 5; }));

  // During a level load B's messages wait for the new scene; the objects made meanwhile arrive after.
  b.room->load_level("other");
  const room::ViewId rock = a.room->instantiate("Rock", {}, Quat::identity())->get<room::NetworkView>()->id();
  run_for({&a, &b}, 30);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.engine.scene_name() == "other"; }));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.room->find_view(rock) != nullptr; }));
}

TEST_F(RelayPeers, LeavingRemovesTheLeaversObjectsAndMovesTheMaster) {
  SceneObject* ship = a.room->instantiate("Ship", {}, Quat::identity());
  const room::ViewId id = ship->get<room::NetworkView>()->id();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return copy_on(b, id) != nullptr; }));
  // A player that joins late sees what exists.
  Peer c{relay.port(), 3};
  ASSERT_TRUE(join(c, {&a, &b, &c}));
  ASSERT_TRUE(run_until({&a, &b, &c}, [&] { return copy_on(c, id) != nullptr; }));
  EXPECT_EQ(c.room->players().size(), 3u);

  EXPECT_TRUE(a.room->leave_room());
  ASSERT_TRUE(run_until({&a, &b, &c}, [&] { return !copy_on(b, id) && !copy_on(c, id) && a.watcher->left == 1; }));
  EXPECT_TRUE(b.room->is_master());
  EXPECT_FALSE(c.room->is_master());
  EXPECT_EQ(b.room->players().size(), 2u);
}

TEST(RelayLoss, AKilledRelayIsReportedAsADisconnection) {
  auto relay = std::make_unique<RelayThread>();
  Peer a{relay->port(), 1};
  ASSERT_TRUE(join(a, {&a}));
  relay.reset();  // the relay says goodbye to its clients as it stops
  ASSERT_TRUE(run_until({&a}, [&] { return a.watcher->disconnected == 1; }, 15));
  EXPECT_FALSE(a.room->in_room());
}

}  // namespace
}  // namespace rf::test
