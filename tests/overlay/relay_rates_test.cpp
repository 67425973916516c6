// Message rates and the round trip through a real relay on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/overlay/overlay_data.h"
#include "platform/room/session.h"
#include "tests/room_glue/glue_fixture.h"

namespace rf::test {
namespace {

TEST(OverlayRelay, MessagesPerSecondBothWaysAndTheRoundTrip) {
  RelayThread relay;
  Peer a(relay.port()), b(relay.port());
  ASSERT_TRUE(join(a, {&a, &b}));
  ASSERT_TRUE(join(b, {&a, &b}));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.room->players().size() == 2 && b.room->players().size() == 2; }));
  overlay::OverlayStats sa, sb;
  overlay::OverlayData da, db;
  double now = 0;  // the rates are per second of this clock: 60 frames make one
  for (int i = 0; i < 150; ++i) {
    a.room->set_local_property("score", i);  // one message a frame from a, delivered to b
    run_for({&a, &b}, 1);
    now += 1.0 / 60;
    da = sa.gather(a.engine, now);
    db = sb.gather(b.engine, now);
  }
  EXPECT_GE(da.messages_out_per_s, 55);
  EXPECT_LE(da.messages_out_per_s, 90);
  EXPECT_GE(db.messages_in_per_s, 45) << "b hears a's changes";
  EXPECT_LE(db.messages_in_per_s, 75);
  EXPECT_EQ(db.players, 2u);
  EXPECT_FALSE(db.offline);
  EXPECT_EQ(da.state, "Joined");
  EXPECT_LT(da.ping_ms, 250u) << "loopback, once measured";
  // The connection's quality line: only online, with the bytes b received from a's changes.
  EXPECT_TRUE(db.online);
  EXPECT_GT(db.bytes_in_per_s, 0);
  const std::vector<std::string> lines = overlay::overlay_lines(db);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("jitter ", 0) == 0; }));
}

}  // namespace
}  // namespace rf::test
