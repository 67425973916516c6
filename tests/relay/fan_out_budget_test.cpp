// Fan-out budgets of the room logic, on its own clock: what all clients of one address may make the
// relay relay, what one room may fan out, and what goes first when either runs short.
#include <gtest/gtest.h>

#include <map>

#include "relay_core.h"
#include "tests/support/game_calls.h"
#include "view_ids.h"

namespace rf::relay {
namespace {

using namespace rf::room;

// Keeps, per peer, the kind of every message received (in order) and the property values.
class Inbox final : public RelayOutput {
 public:
  void send(PeerId peer, ByteView frame, Delivery) override {
    FrameReader frames(frame);
    Frame f;
    ToClientMessage m;
    if (frames.next(f) != DecodeError::None || decode(f, m) != DecodeError::None) return;
    if (std::holds_alternative<TransformRelayed>(m)) ++transforms[peer];
    if (std::holds_alternative<StateRelayed>(m)) ++states[peer];
    if (std::holds_alternative<RemoteCallRelayed>(m)) ++calls[peer];
    if (auto* p = std::get_if<PropertyChanged>(&m)) properties[peer].push_back(p->property.value);
  }
  void close(PeerId peer, DisconnectCause) override { closed[peer] = true; }
  void clear() { *this = Inbox(); }
  std::map<PeerId, int> transforms, states, calls;
  std::map<PeerId, std::vector<int32_t>> properties;
  std::map<PeerId, bool> closed;
};

struct Fixture {
  explicit Fixture(RelayLimits l) : core(l, test::game_call_table(), out, stats, log) {}
  template <class M>
  void send(PeerId peer, const M& m) {
    std::vector<uint8_t> packet;
    ASSERT_TRUE(encode(m, packet));
    core.on_packet(peer, packet, now);
  }
  // Peers join room "r" in order, each from its address, each with one object of its own.
  void room(const std::vector<std::string>& addresses) {
    for (size_t i = 0; i < addresses.size(); ++i) {
      const PeerId p = PeerId(i + 1);
      core.on_connect(p, now, addresses[i]);
      send(p, Hello{kProtocolVersion, "v1", "p"});
      if (i == 0) send(p, CreateRoom{"r", 16, true, true});
      else send(p, JoinRoom{"r"});
      send(p, Instantiate{SpawnInfo{view(p), "Player"}});
    }
    now += 1000;  // the joins' own messages are paid back
    out.clear();
  }
  ViewId view(PeerId p) const { return core.actor_of(p) * view_ids::kPerActor + 1; }
  void transforms(PeerId p, int n) {
    for (int i = 0; i < n; ++i) send(p, TransformUpdate{view(p), TransformSample{uint32_t(i)}});
  }
  void states(PeerId p, int n) {
    const uint8_t payload[4] = {1, 2, 3, 4};
    for (int i = 0; i < n; ++i) send(p, StateUpdate{view(p), ByteView(payload, 4)});
  }
  uint64_t now = 5000;
  Inbox out;
  RelayStats stats;
  RelayLog log{nullptr};
  RelayCore core;
};

RelayLimits roomy() {
  RelayLimits l;
  l.random_seed = 3;
  l.max_messages_per_second = l.message_burst = 100000;
  l.messages_per_second_per_address = l.message_burst_per_address = 100000;
  l.room_deliveries_per_second = l.room_delivery_burst = 1000000;
  return l;
}

TEST(FanOutBudget, AllClientsOfOneAddressShareOneMessageBudget) {
  RelayLimits l = roomy();
  l.messages_per_second_per_address = 100;
  l.message_burst_per_address = 100;
  Fixture f(l);
  // Peers 1-4 share a machine; peer 5 is elsewhere.
  f.room({"10.0.0.1:1", "10.0.0.1:2", "10.0.0.1:3", "10.0.0.1:4", "10.0.0.9:1"});
  struct Case {
    const char* what;
    uint64_t advance_ms;
    int each;                 // transforms each of peers 1-4 sends
    int expected_from_shared; // of them, what peer 5 receives
  };
  const Case cases[] = {
      // The transform stream keeps the lower half of the budget free for the other streams.
      {"a burst from four clients is capped for the address as a whole", 0, 50, 50},
      {"nothing more until it refills", 0, 10, 0},
      {"one second refills a second's worth (capped by the burst)", 1000, 50, 50},
      {"a quarter second refills a quarter", 250, 50, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.now += c.advance_ms;
    f.out.clear();
    for (PeerId p = 1; p <= 4; ++p) f.transforms(p, c.each);
    const int from_shared = f.out.transforms[5];
    EXPECT_EQ(from_shared, c.expected_from_shared);
    // Another address is not held back by the first.
    f.out.clear();
    f.transforms(5, 10);
    EXPECT_EQ(f.out.transforms[1], 10);
  }
  EXPECT_GT(f.stats.dropped_shed.get(), 0u);
  // The exhausted address still gets its reliable messages through, every one, in order.
  f.out.clear();
  for (int v = 1; v <= 60; ++v) {
    f.transforms(1, 1);
    f.send(1, SetProperty{f.core.actor_of(1), Property{"k", v}});
  }
  std::vector<int32_t> expected;
  for (int v = 1; v <= 60; ++v) expected.push_back(v);
  EXPECT_EQ(f.out.properties[5], expected);
  EXPECT_TRUE(f.out.closed.empty());
  // A client that leaves gives back nothing it used: the budget belongs to the address while any of
  // its clients remains.
  f.core.on_disconnect(4);
  f.out.clear();
  f.transforms(1, 10);
  EXPECT_EQ(f.out.transforms[5], 0);
}

TEST(FanOutBudget, ARoomShedsTransformsFirstThenStatesAndNeverReliable) {
  RelayLimits l = roomy();
  l.room_deliveries_per_second = 400;
  l.room_delivery_burst = 400;
  Fixture f(l);
  f.room({"10.0.0.1:1", "10.0.0.2:1", "10.0.0.3:1", "10.0.0.4:1", "10.0.0.5:1"});  // 4 recipients a message
  // Transforms stop once half of the room's 400 deliveries are used: 50 of them.
  f.transforms(1, 80);
  EXPECT_EQ(f.out.transforms[2], 50);
  // State updates still pass, down to an empty budget: the other 200 deliveries.
  f.states(1, 80);
  EXPECT_EQ(f.out.states[2], 50);
  f.transforms(2, 5);
  f.states(2, 5);
  EXPECT_EQ(f.out.transforms[1], 0);
  EXPECT_EQ(f.out.states[1], 0);
  // Reliable traffic over the empty budget: every call arrives and every property, in order.
  for (int v = 1; v <= 30; ++v) {
    f.send(1, RemoteCall{f.view(1), "AddScore", CallTarget::Others, 0, {}});
    f.send(1, SetProperty{f.core.actor_of(1), Property{"k", v}});
  }
  EXPECT_EQ(f.out.calls[3], 30);
  ASSERT_EQ(f.out.properties[3].size(), 30u);
  for (int v = 1; v <= 30; ++v) EXPECT_EQ(f.out.properties[3][v - 1], v);
  // The calls were charged: the streams wait for the debt to be paid off before they pass again.
  f.now += 250;  // +100 deliveries, still below zero after 120 charged
  f.states(1, 1);
  EXPECT_EQ(f.out.states[2], 50);
  f.now += 2000;
  f.out.clear();
  f.transforms(1, 80);
  f.states(1, 80);
  EXPECT_EQ(f.out.transforms[2], 50);
  EXPECT_EQ(f.out.states[2], 50);
  EXPECT_EQ(f.stats.kicks.get(), 0u);
  // A room alone is not charged at all, and another room has a budget of its own.
  Fixture g(l);
  g.room({"10.0.0.1:1"});
  g.transforms(1, 1000);
  EXPECT_EQ(g.stats.dropped_shed.get(), 0u);
}

}  // namespace
}  // namespace rf::relay
