// Remote copies through the engine glue, between real peers behind ringfire-netsim: the per-tick
// state and the animator flags are played out with the pose they were sent with, and the room
// client measures its connection.
#include <gtest/gtest.h>

#include "tests/room_glue/glue_fixture.h"
#include "tests/support/proxy_thread.h"

namespace rf::test {
namespace {

netsim::NetsimSettings delayed(uint16_t relay_port, uint32_t one_way_ms) {
  netsim::NetsimSettings s;
  s.relay_port = relay_port;
  netsim::PortConditions pc;
  pc.up.delay_ms = pc.down.delay_ms = one_way_ms;
  s.ports = {pc, pc};
  return s;
}

// Frames paced at about 60 a second of wall time, as the game runs online.
void paced(std::initializer_list<Peer*> peers, int frames, const std::function<void()>& after = {}) {
  for (int i = 0; i < frames; ++i) {
    for (Peer* p : peers) p->engine.frame();
    if (after) after();
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
  }
}

struct Playout : ::testing::Test {
  RelayThread relay;
  ProxyThread proxy{delayed(relay.port(), 40)};
  Peer a{proxy.port(0), 1}, b{proxy.port(1), 2};
  void SetUp() override {
    ASSERT_TRUE(join(a, {&a, &b}));
    ASSERT_TRUE(join(b, {&a, &b}));
  }
};

TEST_F(Playout, StateAndFlagsChangeInTheFrameThePoseTheyCameWithIsShown) {
  SceneObject* ship = a.room->instantiate("Ship", {0, 0, 0}, Quat::identity());
  ASSERT_NE(ship, nullptr);
  const room::ViewId id = ship->get<room::NetworkView>()->id();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.room->find_view(id) != nullptr; }));
  paced({&a, &b}, 60);
  // One frame on the owner: a jump far beyond the snap distance, a new health and the firing flag.
  ship->transform().set_position({50, 0, 0});
  ship->get<Ship>()->hp = 61;
  ship->get<Animator>()->set_bool("a_Atk", true);
  int frame = 0, moved_at = -1, hp_at = -1, flag_at = -1;
  SceneObject* copy = &b.room->find_view(id)->object();
  paced({&a, &b}, 60, [&] {
    ++frame;
    if (moved_at < 0 && copy->transform().position().x > 49) moved_at = frame;
    if (hp_at < 0 && copy->get<Ship>()->hp == 61) hp_at = frame;
    if (flag_at < 0 && copy->get<Animator>()->get_bool("a_Atk")) flag_at = frame;
  });
  ASSERT_GT(moved_at, 0);
  EXPECT_EQ(hp_at, moved_at);
  EXPECT_EQ(flag_at, moved_at);
  // 80 ms across the two links at least, plus the jitter buffer's delay.
  EXPECT_GE(moved_at, 5);
}

TEST_F(Playout, TheRoomClientMeasuresItsConnection) {
  SceneObject* ship = a.room->instantiate("Ship", {0, 0, 0}, Quat::identity());
  ASSERT_NE(ship, nullptr);
  paced({&a, &b}, 150, [&] { ship->transform().set_position(ship->transform().position() + Vec3{0.1f, 0, 0}); });
  const room::NetStats n = b.room->net_stats();
  EXPECT_TRUE(n.connected);
  // 40 ms each way through the proxy; the transport's estimate settles from above.
  EXPECT_GE(n.ping_ms, 70u);
  EXPECT_LE(n.ping_ms, 400u);
  EXPECT_GT(n.bytes_in_per_s, 500);  // a transform every 50 ms and the keep-alives
  EXPECT_GT(n.bytes_in, 0u);
  // The observer sends only keep-alives (every 2 s), so its rate over the last second may be 0; the owner
  // sends a transform every 50 ms.
  EXPECT_GT(n.bytes_out, 0u);
  EXPECT_GT(a.room->net_stats().bytes_out_per_s, 500);
  EXPECT_EQ(n.remote_copies, 1u);
  EXPECT_GT(n.interpolation_delay_ms, 20);
  EXPECT_LT(n.interpolation_delay_ms, 200);
  EXPECT_DOUBLE_EQ(n.stream_loss, 0);
  // Offline there is no connection to measure.
  Peer c{proxy.port(1), 3};
  c.room->set_offline_mode(true);
  paced({&c}, 5);
  EXPECT_FALSE(c.room->net_stats().connected);
  EXPECT_EQ(c.room->net_stats().ping_ms, 0u);
}

TEST(PlayoutLoss, StreamLossCountsTheSamplesThatNeverCame) {
  RelayThread relay;
  netsim::NetsimSettings s = delayed(relay.port(), 10);
  s.ports[1].down.loss = 0.2;  // a fifth of what the relay sends B is lost
  s.seed = 3;
  ProxyThread proxy(s);
  Peer a{proxy.port(0), 1}, b{proxy.port(1), 2};
  ASSERT_TRUE(join(a, {&a, &b}));
  ASSERT_TRUE(join(b, {&a, &b}));
  SceneObject* ship = a.room->instantiate("Ship", {0, 0, 0}, Quat::identity());
  ASSERT_NE(ship, nullptr);
  paced({&a, &b}, 300, [&] { ship->transform().set_position(ship->transform().position() + Vec3{0.05f, 0, 0}); });
  EXPECT_NEAR(b.room->net_stats().stream_loss, 0.2, 0.08);
  EXPECT_LT(a.room->net_stats().stream_loss, 0.05);  // A owns the only object: nothing to miss
}

}  // namespace
}  // namespace rf::test
