// A fan-out flood against the real relay on 127.0.0.1: hundreds of clients from several addresses,
// each inside its own message rate, stream transforms into full rooms. An honest pair in a room of
// its own must keep getting its updates and keep its connections. (How fast they arrive is the
// drill's figure, `ringfire-relay-attack --attack fanout`, not a test's.)
#include <gtest/gtest.h>

#include "bench/relay/fanout_drill.h"
#include "loopback_support.h"

namespace rf::testing {
namespace {

TEST(FanOutFlood, AnHonestPairKeepsItsUpdatesAndItsConnections) {
  bench::FanoutOptions o;
  o.addresses = 32;
  o.peers_per_address = 16;
  o.rate = 300;
  o.room_size = 16;
  o.threads = 4;
  o.seconds = 4;
  relay::ServerSettings s = loopback_settings();
  // Admission is not what is tested: let the flood in quickly (each address within its share of slots).
  s.gate.connects_per_second = s.gate.connect_burst = 64;
  s.max_half_open_per_address = s.max_peers_per_address = 16;
  s.max_peers = 1024;
  s.limits.joins_per_second_per_address = s.limits.join_burst_per_address = 64;
  // Budgets well below the defaults, so that what gets through stays small for any build of the relay
  // (a sanitized one is several times slower); the flood is still far past them.
  s.limits.messages_per_second_per_address = 200;
  s.limits.message_burst_per_address = 400;
  s.limits.room_deliveries_per_second = 4000;
  s.limits.room_delivery_burst = 8000;
  RelayThread relay(s);
  const bench::FanoutResult r = bench::run_fanout(o, relay.endpoint().port, 0, 0, false);
  ASSERT_TRUE(r.ran);
  ASSERT_EQ(r.flood_joined, o.addresses * o.peers_per_address);
  EXPECT_EQ(r.honest_disconnects, 0u);
  ASSERT_GT(r.honest_sent, 0u);
  // Unreliable updates on loopback: a few may go; a starved pair loses a quarter or more.
  EXPECT_GE(r.honest_received * 100, r.honest_sent * 95)
      << r.honest_received << " of " << r.honest_sent << " arrived (p99 " << r.p99_ms << " ms)";
  EXPECT_GT(relay.stats().dropped_shed.get(), 0u);
}

}  // namespace
}  // namespace rf::testing
