// The relay's WebSocket listener on 127.0.0.1: WebSocket and ENet clients in one room, and what the
// listener refuses before and after the upgrade (origins, handshake floods, framing, text).
#include <unistd.h>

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

// Attacker `i`'s address: a /24 each, never 127.0.0.1 (the honest client's).
std::string attacker_address(uint32_t i) {
  return "127.60." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
}

// A masked client frame (RFC 6455 5.2) with the header bits given, for framing no library would send.
std::vector<uint8_t> client_frame(uint8_t first, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out{first, static_cast<uint8_t>(0x80 | payload.size())};
  const uint8_t mask[4] = {1, 2, 3, 4};
  out.insert(out.end(), mask, mask + 4);
  for (size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ mask[i % 4]);
  return out;
}

struct OriginCase {
  std::vector<std::string> allowed;  // --ws-origin
  std::string sent;                  // empty: no Origin header
  bool accepted;
};

TEST(WsRelay, BrowsersGetInOnlyFromAllowedPagesAndOtherClientsAreNotAsked) {
  const std::vector<std::string> game = {"https://play.example", "http://127.0.0.1:8080"};
  const OriginCase cases[] = {
      {game, "", true},
      {game, "https://play.example", true},
      {game, "HTTPS://Play.Example", true},
      {game, "http://127.0.0.1:8080", true},
      {game, "http://127.0.0.1:8081", false},
      {game, "https://play.example.evil", false},
      {game, "https://evil.example", false},
      {game, "null", false},
      {{}, "", true},
      {{}, "https://play.example", false},  // none allowed: no browser gets in
      {{"*"}, "https://anywhere.example", true},
  };
  for (const OriginCase& c : cases) {
    relay::ServerSettings settings = loopback_settings();
    settings.ws_origins = c.allowed;
    RelayThread relay(settings);
    test::WsClientOptions options;
    options.origin = c.sent;
    RawWsClient web(options);
    const std::string label = "origin '" + c.sent + "' against " + std::to_string(c.allowed.size()) + " allowed";
    ASSERT_EQ(web.connect(relay.ws_endpoint()), c.accepted) << label;
    if (c.accepted) {
      web.send_message(Hello{kProtocolVersion, "v1", "web"});
      web.send_message(JoinLobby{});
      EXPECT_TRUE(pump_until({}, [&] {
        web.wait_disconnect(5ms);
        return !frames_of<JoinedLobby>(web).empty();
      })) << label;
    } else {
      EXPECT_EQ(web.ws.status, 403u) << label;
      EXPECT_EQ(relay.stats().ws_refused_origin.get(), 1u) << label;
      EXPECT_EQ(relay.stats().peers.get(), 0u) << label;
    }
  }
}

// Connections that never finish their upgrade, from many addresses: the handshake deadline and the
// per-address caps keep them from locking a real client out, and every one is counted.
enum class Stall { Silent, HalfRequest, DripFeed };

class HandshakeFlood : public ::testing::TestWithParam<Stall> {};

TEST_P(HandshakeFlood, ARealClientStillGetsInAndTheStalledOnesAreClosed) {
  relay::ServerSettings settings = loopback_settings();
  settings.ws_handshake_timeout_ms = 400;
  settings.ws_max_connections = 96;  // the flood's handshakes take every place for a while
  settings.gate.connects_per_second = settings.gate.connect_burst = 100;
  RelayThread relay(settings);
  const uint16_t port = relay.ws_endpoint().port;
  // 24 addresses x (the handshake cap + 2): the extra two of each are refused at once.
  constexpr uint32_t kAddresses = 24;
  const uint32_t per_address = settings.max_half_open_per_address + 2;
  std::vector<int> stalled;
  for (uint32_t a = 0; a < kAddresses; ++a)
    for (uint32_t i = 0; i < per_address; ++i) {
      const std::string source = attacker_address(a);
      const int fd = test::connect_loopback(port, source.c_str());
      ASSERT_GE(fd, 0);
      stalled.push_back(fd);
    }
  const std::string request = "GET / HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  if (GetParam() == Stall::HalfRequest)
    for (int fd : stalled) (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // (The last address's extra two find every place taken before they meet their address's cap.)
  ASSERT_TRUE(test::wait_until([&] {
    return relay.stats().ws_refused_address.get() + relay.stats().ws_refused_full.get() == kAddresses * 2 &&
           relay.stats().ws_handshakes.get() > 0;
  })) << relay.stats().ws_refused_address.get() << " " << relay.stats().ws_refused_full.get();
  EXPECT_GE(relay.stats().ws_refused_address.get(), (kAddresses - 1) * 2);

  // Meanwhile a real client connects (refused while every place is taken) and enters the lobby.
  std::unique_ptr<RawWsClient> real;
  size_t step = 0;
  ASSERT_TRUE(test::step_until(
      [&] {
        if (GetParam() == Stall::DripFeed)  // a byte at a time, never the whole request
          for (int fd : stalled) (void)::send(fd, request.data() + step % request.size(), 1, MSG_NOSIGNAL);
        ++step;
      },
      [&] {
        if (step % 20 != 1) return false;
        real = std::make_unique<RawWsClient>();
        return real->connect(relay.ws_endpoint());
      },
      std::chrono::seconds(10)));
  RawWsClient& web = *real;
  web.send_message(Hello{kProtocolVersion, "v1", "web"});
  web.send_message(JoinLobby{});
  EXPECT_TRUE(pump_until({}, [&] {
    web.wait_disconnect(5ms);
    return !frames_of<JoinedLobby>(web).empty();
  }));
  // Every stalled connection is closed by the relay, and counted.
  for (int fd : stalled) {
    bool closed = false;
    for (int i = 0; i < 10 && !closed; ++i) test::read_until_closed(fd, closed);
    EXPECT_TRUE(closed);
    ::close(fd);
  }
  EXPECT_TRUE(test::wait_until([&] { return relay.stats().ws_handshakes.get() == 0; }));
  EXPECT_EQ(relay.stats().ws_handshake_timeouts.get() + relay.stats().ws_bad_requests.get(),
            kAddresses * settings.max_half_open_per_address);
  EXPECT_EQ(relay.stats().ws_accepted.get(), 1u);
}

std::string stall_name(const ::testing::TestParamInfo<Stall>& info) {
  switch (info.param) {
    case Stall::Silent: return "Silent";
    case Stall::HalfRequest: return "HalfRequest";
    case Stall::DripFeed: return "DripFeed";
  }
  return "?";
}

INSTANTIATE_TEST_SUITE_P(WsRelay, HandshakeFlood, ::testing::Values(Stall::Silent, Stall::HalfRequest, Stall::DripFeed),
                         stall_name);

// What breaks the WebSocket side's own rules, after a good upgrade and hello.
struct FramingCase {
  const char* name;
  std::function<void(test::WsTestClient&)> send;
  uint16_t close_code;  // 0: the connection is cut without a close frame
  relay::Counter relay::RelayStats::*counted;
  const char* kick_reason;  // the notice before the close, if any
};

TEST(WsRelay, FramingTheListenerRefusesEndsTheConnectionAndIsCounted) {
  const FramingCase cases[] = {
      {"text message", [](test::WsTestClient& ws) { ws.send({'h', 'i'}, false); },
       ws_close_code_of(DisconnectCause::DisconnectByServerLogic), &relay::RelayStats::ws_closed_text,
       "sent a text message"},
      {"unmasked frame", [](test::WsTestClient& ws) { ws.send_raw({0x82, 0x03, 1, 2, 3}); }, 1002,
       &relay::RelayStats::ws_closed_protocol, nullptr},
      {"reserved opcode", [](test::WsTestClient& ws) { ws.send_raw(client_frame(0x83, {1})); }, 1002,
       &relay::RelayStats::ws_closed_protocol, nullptr},
      {"reserved bit", [](test::WsTestClient& ws) { ws.send_raw(client_frame(0xC2, {1})); }, 1002,
       &relay::RelayStats::ws_closed_protocol, nullptr},
      {"frame header announcing 1 TiB",
       [](test::WsTestClient& ws) { ws.send_raw({0x82, 0xFF, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3, 4}); }, 1009,
       &relay::RelayStats::ws_closed_oversized, nullptr},
      {"fragments past the message cap",
       [](test::WsTestClient& ws) {
         std::vector<uint8_t> fragments = client_frame(0x02, std::vector<uint8_t>(100, 7));
         for (int i = 0; i < 800; ++i) {
           const auto more = client_frame(0x00, std::vector<uint8_t>(100, 7));
           fragments.insert(fragments.end(), more.begin(), more.end());
         }
         ws.send_raw(fragments);
       },
       1009, &relay::RelayStats::ws_closed_oversized, nullptr},
      {"ping flood",
       [](test::WsTestClient& ws) {
         for (int i = 0; i < 200 && ws.ping(); ++i) {
         }
       },
       0, &relay::RelayStats::ws_closed_control_flood, nullptr},
  };
  for (const FramingCase& c : cases) {
    relay::ServerSettings settings = loopback_settings();
    settings.limits.max_messages_per_second = 50;
    settings.limits.message_burst = 50;
    RelayThread relay(settings);
    Client player("player");
    ASSERT_TRUE(player.session.connect(relay.endpoint(), "v1"));
    RawWsClient web;
    ASSERT_TRUE(web.connect(relay.ws_endpoint())) << c.name;
    web.send_message(Hello{kProtocolVersion, "v1", "web"});
    ASSERT_TRUE(pump_until({&player}, [&] { return relay.stats().peers.get() == 2 && player.session.in_lobby(); }));
    c.send(web.ws);
    const std::optional<uint16_t> code = web.ws.wait_close(10s);
    EXPECT_TRUE(web.ws.ended()) << c.name;
    EXPECT_EQ(code.value_or(0), c.close_code) << c.name;
    EXPECT_TRUE(test::wait_until([&] { return (relay.stats().*c.counted).get() == 1; })) << c.name;
    EXPECT_TRUE(test::wait_until([&] { return relay.stats().peers.get() == 1; })) << c.name;
    web.received = std::move(web.ws.received);
    const auto kicks = frames_of<Kick>(web);
    if (c.kick_reason) {
      ASSERT_EQ(kicks.size(), 1u) << c.name;
      EXPECT_EQ(kicks[0].reason, c.kick_reason) << c.name;
    }
    // The relay serves on.
    RawWsClient after;
    EXPECT_TRUE(after.connect(relay.ws_endpoint())) << c.name;
    EXPECT_TRUE(player.session.in_lobby()) << c.name;
  }
}

TEST(WsRelay, ASilentClientThatAnswersPingsStaysAndOneThatDoesNotIsDropped) {
  relay::ServerSettings settings = loopback_settings();
  settings.ws_idle_timeout_ms = 600;
  RelayThread relay(settings);
  RawWsClient answering, deaf;
  for (RawWsClient* c : {&answering, &deaf}) {
    ASSERT_TRUE(c->connect(relay.ws_endpoint()));
    c->send_message(Hello{kProtocolVersion, "v1", "quiet"});
    c->send_message(JoinLobby{});
  }
  // Only `answering` reads (its pongs go out as it does); `deaf` never runs at all.
  ASSERT_TRUE(pump_until({}, [&] {
    answering.wait_disconnect(5ms);
    return relay.stats().ws_closed_idle.get() == 1;
  }));
  EXPECT_TRUE(answering.ws.is_open());
  EXPECT_EQ(relay.stats().ws_connections.get(), 1u);
  EXPECT_EQ(relay.stats().peers.get(), 1u);
  EXPECT_NE(deaf.wait_disconnect(5s), -1) << "the relay ended the deaf client's connection";
}

TEST(WsRelay, BehindATrustedProxyEachClientCountsAsTheAddressItNames) {
  relay::ServerSettings settings = loopback_settings();
  settings.ws_trusted_proxies = {"127.0.0.1"};
  settings.max_peers_per_address = 2;
  settings.gate.connects_per_second = settings.gate.connect_burst = 100;
  RelayThread relay(settings);
  const struct {
    const char* source;
    const char* forwarded_for;  // null: no header
    unsigned status;            // 101: upgraded
  } cases[] = {
      {"127.0.0.1", "203.0.113.5", 101},
      {"127.0.0.1", "203.0.113.5", 101},
      {"127.0.0.1", "203.0.113.5", 503},                 // that client's share is taken
      {"127.0.0.1", "203.0.113.6", 101},                 // another client through the same proxy
      {"127.0.0.1", "198.51.100.1, 203.0.113.6", 101},   // the rightmost hop is the client
      {"127.0.0.1", "203.0.113.7, 127.0.0.1", 101},      // a trusted hop is skipped
      {"127.0.0.1", "198.51.100.2, 203.0.113.6", 503},
      {"127.0.0.1", nullptr, 400},                       // a trusted proxy must name the client
      {"127.0.0.1", "not an address", 400},
      {"127.0.0.1", "127.0.0.1", 400},                   // only trusted hops: nobody named
      {"127.0.0.2", "203.0.113.8", 101},                 // not a proxy: its own address counts, the header is ignored
      {"127.0.0.2", "203.0.113.9", 101},
      {"127.0.0.2", "203.0.113.10", 0},                  // refused at accept, unanswered
  };
  std::vector<std::unique_ptr<RawWsClient>> open;
  for (const auto& c : cases) {
    test::WsClientOptions options;
    options.source = c.source;
    if (c.forwarded_for) options.headers = {{"X-Forwarded-For", c.forwarded_for}};
    auto web = std::make_unique<RawWsClient>(options);
    const bool upgraded = web->connect(relay.ws_endpoint());
    const std::string label = std::string(c.source) + " for " + (c.forwarded_for ? c.forwarded_for : "(none)");
    EXPECT_EQ(upgraded, c.status == 101) << label;
    EXPECT_TRUE(upgraded || !web->ws.is_open()) << label;
    EXPECT_EQ(web->ws.status, c.status) << label;
    if (upgraded) open.push_back(std::move(web));
  }
  EXPECT_EQ(relay.stats().ws_accepted.get(), 7u);
}

TEST(WsRelay, BehindABackedUpSocketTheStreamIsShedNewestKeptAndNobodyIsDropped) {
  relay::ServerSettings settings = loopback_settings();
  // Only the socket may hold the stream back here, not a rate or a budget.
  settings.limits.max_messages_per_second = settings.limits.message_burst = 1'000'000;
  settings.limits.max_bytes_per_second = 64u << 20;
  settings.limits.messages_per_second_per_address = settings.limits.message_burst_per_address = 1'000'000;
  settings.limits.room_deliveries_per_second = settings.limits.room_delivery_burst = 1'000'000;
  settings.ws_socket_buffer_bytes = 4096;
  RelayThread relay(settings);
  Client owner("owner");
  ASSERT_TRUE(owner.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until({&owner}, [&] { return owner.session.in_lobby(); }));
  ASSERT_TRUE(owner.session.create_room("shed"));
  ASSERT_TRUE(pump_until({&owner}, [&] { return owner.session.in_room(); }));
  const ViewId avatar = owner.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  owner.session.flush();
  test::WsClientOptions small;
  small.receive_buffer = 4096;
  RawWsClient web(small);
  ASSERT_TRUE(web.connect(relay.ws_endpoint()));
  web.send_message(Hello{kProtocolVersion, "v1", "slow"});
  web.send_message(JoinRoom{"shed"});
  ASSERT_TRUE(pump_until({&owner}, [&] {
    web.wait_disconnect(5ms);
    return !frames_of<JoinedRoom>(web).empty() && !frames_of<Instantiated>(web).empty();
  }));

  // The web client stops reading while the owner streams its pose.
  uint32_t sent = 0;
  ASSERT_TRUE(pump_until({&owner}, [&] {
    for (int i = 0; i < 100; ++i) {
      ++sent;
      (void)owner.session.send_transform(avatar, {sent, {float(sent % 1000), 0, 0}, {}, 0});
    }
    owner.session.flush();
    return relay.stats().dropped_shed.get() > 0;
  }));
  EXPECT_EQ(relay.stats().kicks_behind.get(), 0u) << "stream updates never cost a connection";
  EXPECT_LT(relay.stats().queued_bytes_peak.get(), 256u << 10) << "the backlog of a stream stays small";

  // Reading again, it gets the newest pose (sent until it shows), never an older one after a newer.
  const uint32_t last = ++sent;
  ASSERT_TRUE(pump_until({&owner}, [&] {
    (void)owner.session.send_transform(avatar, {last, {1, 2, 0}, {}, 0});
    owner.session.flush();
    web.wait_disconnect(5ms);
    const auto poses = frames_of<TransformRelayed>(web);
    return !poses.empty() && poses.back().sample.time_ms == last;
  }));
  const auto poses = frames_of<TransformRelayed>(web);
  EXPECT_LT(poses.size(), size_t(sent));
  for (size_t i = 1; i < poses.size(); ++i) ASSERT_LE(poses[i - 1].sample.time_ms, poses[i].sample.time_ms) << i;
  EXPECT_TRUE(web.ws.is_open());
  EXPECT_EQ(relay.stats().kicks.get(), 0u);
}

}  // namespace
}  // namespace rf::testing
