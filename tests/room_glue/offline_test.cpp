// Offline mode runs the same client code in a local room.
#include <algorithm>
#include <chrono>
#include <thread>

#include "glue_fixture.h"
#include "platform/room/local_link.h"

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
  ASSERT_TRUE(p.room->local_player().has_value());
  EXPECT_EQ(p.room->players().size(), 1u);
}

TEST(Offline, ObjectsCallsAndDisconnection) {
  Peer p(1);
  p.room->set_offline_mode(true);
  EXPECT_TRUE(p.room->create_room({.name = "room"}));
  SceneObject* ship = p.room->instantiate("Ship", {3, 4, 0}, Quat::identity(), 0, {int32_t(42)});
  ASSERT_NE(ship, nullptr);
  auto* view = ship->get<room::NetworkView>();
  EXPECT_TRUE(view->is_mine());
  EXPECT_EQ(room::value_int(view->instantiation_data(), 0), 42);
  EXPECT_EQ(p.room->find_view(view->id()), view);
  view->call_all(Ship::kHit, Ship::damage(5));  // runs here at once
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
  EXPECT_TRUE(p.room->create_room({.name = "room"}));
  EXPECT_EQ(p.room->instantiate("NoSuchTemplate", {}, Quat::identity()), nullptr);
}

// The local room logic's rate limit runs on the engine's clock: how many requests get through must
// not depend on how long each frame takes on the machine.
std::vector<room::ActorId> owners_after_flooding(std::chrono::milliseconds pause_per_frame) {
  room::RoomClientSettings settings;
  settings.offline_limits = room::default_offline_limits();
  settings.offline_limits->max_messages_per_second = 60;
  settings.offline_limits->message_burst = 30;
  Peer p(1, 1, settings);
  p.engine.content().put_template("Crate", nlohmann::json::parse(R"({
    "name": "Crate", "components": [{"type": "NetworkView", "transfer_allowed": true}]})"));
  p.room->set_offline_mode(true);
  EXPECT_TRUE(p.room->create_room({.name = "room"}));
  std::vector<room::NetworkView*> crates;
  for (int i = 0; i < 20; ++i)
    crates.push_back(p.room->instantiate_room_object("Crate", {}, Quat::identity())->get<room::NetworkView>());
  for (room::NetworkView* crate : crates) crate->set_transfer_rule([](room::ActorId) { return true; });
  for (int frame = 0; frame < 60; ++frame) {
    // Asks again every frame for each crate not yet ours, far above the allowed rate.
    for (room::NetworkView* crate : crates) p.room->request_ownership(*crate);
    p.engine.frame();
    std::this_thread::sleep_for(pause_per_frame);
  }
  std::vector<room::ActorId> owners;
  for (room::NetworkView* crate : crates) owners.push_back(crate->owner());
  return owners;
}

TEST(Offline, RateLimitFollowsTheEngineClockNotTheMachine) {
  const std::vector<room::ActorId> fast = owners_after_flooding(std::chrono::milliseconds(0));
  const std::vector<room::ActorId> slow = owners_after_flooding(std::chrono::milliseconds(10));
  EXPECT_EQ(fast, slow);
  // The limit did decide the outcome: some requests got through, others were dropped.
  const auto taken = std::count_if(fast.begin(), fast.end(), [](room::ActorId owner) { return owner != 0; });
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 20);
}

}  // namespace
}  // namespace rf::test
