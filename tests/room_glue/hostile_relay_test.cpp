// A relay that floods its client: the client holds no more than a room can have, handles a bounded
// share of what arrives each frame, and past its bounds drops the connection with a cause the lobby
// can put in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/room/hostile_relay.h"
#include "lobby/connection_wait.h"
#include "platform/engine/ui_text.h"
#include "platform/room/network_view.h"
#include "platform/room/session.h"
#include "tests/room_glue/glue_fixture.h"

namespace rf::test {
namespace {

using bench::HostileRelay;
using room::DisconnectCause;

// Counts what reaches the scene's behaviours in each frame.
struct Arrivals : Behaviour, room::RoomEventHandler {
  int players_joined = 0;
  void on_player_joined(const room::Player&) override { ++players_joined; }
};

struct FloodCase {
  const char* name;
  HostileRelay::Flood flood;
  uint32_t per_second;
  DisconnectCause cause;
  bool from_lobby = false;  // the flood starts in the relay's lobby, where most messages make no event
  // Events handled per frame. The calls floods take a small share, so that their backlog outgrows its
  // bound whatever the speed of the build (a sanitized client takes as much per frame as a slower relay sends).
  uint32_t events_per_frame = 200;
};

class RelayFlood : public ::testing::TestWithParam<FloodCase> {};

// Small bounds, so that each flood passes them within a second or two.
room::RoomClientSettings bounded(uint32_t events_per_frame) {
  room::RoomClientSettings s;
  s.receive.max_objects_per_room = 300;
  s.receive.max_copies_per_frame = 16;
  s.receive.max_events_per_frame = events_per_frame;
  s.receive.max_held_bytes = 512u << 10;
  return s;
}

TEST_P(RelayFlood, IsBoundedPerFrameAndEndsWithItsCause) {
  const FloodCase& c = GetParam();
  const room::ReceiveLimits limits = bounded(c.events_per_frame).receive;
  HostileRelay::Plan plan;
  plan.flood = c.flood;
  plan.template_name = c.flood == HostileRelay::Flood::RemoteCalls ? "Ship" : "Rock";
  plan.per_second = c.per_second;
  plan.seconds = 60;
  plan.from_lobby = c.from_lobby;
  HostileRelay relay(plan);
  ASSERT_TRUE(relay.started());
  Peer p(relay.port(), 1, bounded(c.events_per_frame));
  Arrivals* arrivals = p.engine.create_object("arrivals")->add<Arrivals>();
  arrivals->object().set_persistent(true);
  // Every frame from the connect on counts what it handled and what the client holds.
  const size_t objects_at_start = p.engine.object_count();
  size_t most_objects = 0, most_players = 0, most_properties = 0, most_copies = 0, most_joins = 0, most_calls = 0;
  uint64_t most_messages = 0;
  int last_hits = -1;
  auto frame = [&] {
    const size_t objects_before = p.engine.object_count();
    const int joins_before = arrivals->players_joined;
    p.engine.frame();
    const size_t objects = p.engine.object_count();
    most_copies = std::max(most_copies, objects - std::min(objects, objects_before));
    most_objects = std::max(most_objects, objects - std::min(objects, objects_at_start));
    most_joins = std::max(most_joins, size_t(arrivals->players_joined - joins_before));
    most_players = std::max(most_players, p.room->session().players().size());
    most_messages = std::max(most_messages, p.room->delivery().messages);
    if (const room::PlayerInfo* me = p.room->session().local_player())
      most_properties = std::max(most_properties, me->properties.size());
    if (room::NetworkView* ship = p.room->find_view(plan.call_view))
      if (const Ship* s = ship->object().get<Ship>()) {
        if (last_hits >= 0) most_calls = std::max(most_calls, size_t(s->hits - last_hits));
        last_hits = s->hits;
      }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  };
  // Bounded waits: the connect, the relay's room (a flood may end the connection within the frame
  // that enters it), then the flood until the connection ends.
  auto frames_until = [&](const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) frame();
    return done();
  };
  EXPECT_TRUE(p.room->connect("eu", "test-1"));
  ASSERT_TRUE(frames_until([&] { return p.room->in_lobby(); }, 10));
  EXPECT_TRUE(p.room->join_random());
  ASSERT_TRUE(frames_until([&] { return relay.flooding() || relay.client_gone(); }, 10));
  frames_until([&] { return !p.room->connected(); }, 40);
  ASSERT_FALSE(p.room->connected()) << "the flood never ended the connection; " << relay.sent() << " sent";
  EXPECT_EQ(p.watcher->cause, c.cause) << room::disconnect_cause_name(p.watcher->cause);
  EXPECT_EQ(p.room->last_disconnect_cause(), c.cause);
  EXPECT_FALSE(p.room->last_disconnect_reason().empty()) << "the log says why";
  // The lobby puts the cause in words of its own, not as a plain loss.
  const std::string words = ConnectionWait::reason_text(p.engine, c.cause, true);
  EXPECT_EQ(words.rfind(tr(p.engine, "flow.wait.flooded"), 0), 0u) << words;

  // Held: never more than a room can have.
  EXPECT_LE(most_objects, limits.max_objects_per_room);
  EXPECT_LE(most_players, 8u) << "the room's own size";
  EXPECT_LE(most_properties, limits.max_properties_per_player);
  // Handled per frame: within the budget (counted, not timed).
  EXPECT_LE(most_copies, limits.max_copies_per_frame);
  EXPECT_LE(most_joins, limits.max_events_per_frame);
  EXPECT_LE(most_calls, limits.max_events_per_frame);
  EXPECT_LE(most_messages, limits.max_events_per_frame);
  // The relay learns the client has gone.
  EXPECT_TRUE(run_until({&p}, [&] { return relay.client_gone(); }, 10));
}

INSTANTIATE_TEST_SUITE_P(
    ClientLimits, RelayFlood,
    ::testing::Values(
        FloodCase{"Instantiated", HostileRelay::Flood::Instantiated, 20000, DisconnectCause::RoomLimitExceeded},
        FloodCase{"PlayerJoined", HostileRelay::Flood::PlayerJoined, 20000, DisconnectCause::RoomLimitExceeded},
        FloodCase{"PropertyChanged", HostileRelay::Flood::PropertyChanged, 20000,
                  DisconnectCause::RoomLimitExceeded},
        // Calls hold nothing, but come faster than the frames take them: the backlog passes its bound.
        FloodCase{"RemoteCalls", HostileRelay::Flood::RemoteCalls, 2000000, DisconnectCause::MessageQueueFull,
                  false, 10},
        FloodCase{"RemoteCallsInTheLobby", HostileRelay::Flood::RemoteCalls, 2000000,
                  DisconnectCause::MessageQueueFull, true, 10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rf::test
