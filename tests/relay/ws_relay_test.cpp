// The relay's WebSocket listener on 127.0.0.1: WebSocket and ENet clients in one room, and what the
// listener refuses before and after the upgrade (origins, handshake floods, framing, text).
#include <memory>

#include "loopback_support.h"
#include "tests/support/raw_tcp.h"

namespace rf::testing {
namespace {

using namespace rf::room;

TEST(WsRelay, AWebSocketClientAndAnEnetClientShareOneRoom) {
  RelayThread relay;
  Client desktop("desktop");
  ASSERT_TRUE(desktop.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until({&desktop}, [&] { return desktop.session.in_lobby(); }));
  ASSERT_TRUE(desktop.session.create_room("mixed"));
  ASSERT_TRUE(pump_until({&desktop}, [&] { return desktop.session.in_room(); }));
  const ViewId avatar = desktop.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  desktop.session.flush();

  RawWsClient web;
  ASSERT_TRUE(web.connect(relay.ws_endpoint()));
  // Two messages in one packet, as a client bundles them.
  std::vector<uint8_t> bundle;
  ASSERT_TRUE(encode(Hello{kProtocolVersion, "v1", "web"}, bundle));
  ASSERT_TRUE(encode(JoinRoom{"mixed"}, bundle));
  web.send(bundle);
  ASSERT_TRUE(pump_until({&desktop}, [&] { return desktop.session.players().size() == 2; }));
  web.wait_disconnect(200ms);
  ASSERT_EQ(frames_of<JoinedRoom>(web).size(), 1u);
  const JoinedRoom joined = frames_of<JoinedRoom>(web)[0];
  EXPECT_EQ(joined.players.size(), 2u);
  ASSERT_EQ(frames_of<Instantiated>(web).size(), 1u) << "the late joiner gets the cache";
  EXPECT_EQ(frames_of<Instantiated>(web)[0].spawn.view, avatar);

  // Each way: the web player's object reaches the desktop, the desktop's stream reaches the web.
  const ViewId web_avatar = joined.actor * 1000 + 1;
  web.send_message(Instantiate{SpawnInfo{web_avatar, "Player", {}, {}, 0, {}, false, false}});
  ASSERT_TRUE(pump_until({&desktop}, [&] { return desktop.session.object(web_avatar) != nullptr; }));
  ASSERT_TRUE(pump_until({&desktop}, [&] {
    (void)desktop.session.send_transform(avatar, {1, {3, 4, 0}, {}, 0});
    desktop.session.flush();
    web.wait_disconnect(5ms);
    return !frames_of<TransformRelayed>(web).empty();
  }));
  EXPECT_EQ(frames_of<TransformRelayed>(web)[0].view, avatar);
  EXPECT_EQ(relay.stats().ws_accepted.get(), 1u);
  EXPECT_EQ(relay.stats().ws_connections.get(), 1u);
  EXPECT_EQ(relay.stats().peers.get(), 2u);
}

}  // namespace
}  // namespace rf::testing
