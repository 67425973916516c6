// Offline mode runs the same client code in a local room.
#include "glue_fixture.h"

namespace rf::test {
namespace {

TEST(Offline, LocalRoomIsCreatedAndJoinedAtOnce) {
  Peer p(1);  // no relay needed
  p.room->set_offline_mode(true);
  EXPECT_TRUE(p.room->connected());
  ASSERT_TRUE(p.room->create_room({.name = "room"}));
  EXPECT_TRUE(p.room->in_room());
  EXPECT_TRUE(p.room->is_master());
  EXPECT_EQ(p.room->room_name(), "room");
  p.room->pause_queue();  // nothing crosses a network offline, so nothing is held
  p.engine.frame();
  EXPECT_EQ(p.watcher->joined, 1);
  ASSERT_NE(p.room->local_player(), nullptr);
  EXPECT_EQ(p.room->players().size(), 1u);
}

TEST(Offline, ObjectsCallsAndDisconnection) {
  Peer p(1);
  p.room->set_offline_mode(true);
  p.room->create_room({.name = "room"});
  SceneObject* ship = p.room->instantiate("Ship", {3, 4, 0}, Quat::identity(), 0, {int32_t(42)});
  ASSERT_NE(ship, nullptr);
  auto* view = ship->get<room::NetworkView>();
  EXPECT_TRUE(view->is_mine());
  EXPECT_EQ(room::value_int(view->instantiation_data(), 0), 42);
  EXPECT_EQ(p.room->find_view(view->id()), view);
  view->call_all("Hit", {int32_t(5)});  // runs here at once
  EXPECT_EQ(ship->get<Ship>()->hits, 1);
  EXPECT_FLOAT_EQ(ship->get<Ship>()->hp, 95);
  SceneObject* rock = p.room->instantiate_room_object("Rock", {}, Quat::identity());
  ASSERT_NE(rock, nullptr);
  EXPECT_TRUE(rock->get<room::NetworkView>()->is_mine());  // the master acts for room objects
  EXPECT_EQ(rock->get<room::NetworkView>()->owner(), 0);
  ObjectRef ship_ref = ship->ref();
  p.room->disconnect();
  EXPECT_FALSE(p.room->offline_mode());  // a disconnection switches offline mode off
  p.engine.frame();
  EXPECT_EQ(p.watcher->disconnected, 1);
  EXPECT_FALSE(ship_ref);  // networked objects end with the room
}

TEST(Offline, NotInARoomMakesNothing) {
  Peer p(1);
  EXPECT_EQ(p.room->instantiate("Ship", {}, Quat::identity()), nullptr);
  p.room->set_offline_mode(true);
  p.room->create_room({.name = "room"});
  EXPECT_EQ(p.room->instantiate("NoSuchTemplate", {}, Quat::identity()), nullptr);
}

}  // namespace
}  // namespace rf::test
