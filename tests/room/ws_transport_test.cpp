// The client's WebSocket transport against a scripted server on loopback: packets both ways, why a
// connection ended, keep-alive and timeouts, and what it holds back when the socket is busy.
#include "ws_transport.h"

#include <gtest/gtest.h>

#include <mutex>

#include "region_config.h"
#include "tests/room/ws_test_server.h"
#include "tests/support/wait_until.h"

namespace rf::room {
namespace {

using namespace std::chrono_literals;
using test::WsServerStream;
using test::WsTestServer;
using Type = TransportEvent::Type;

// A transport and everything its polls reported.
struct Probe {
  explicit Probe(TransportSettings settings = {}) : transport(settings) {}
  WsClientTransport transport;
  std::vector<TransportEvent> events;

  void pump() { transport.poll(events); }
  size_t count(Type type) const {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.type == type; }));
  }
  std::optional<DisconnectCause> ended() const {
    for (const TransportEvent& e : events)
      if (e.type == Type::Disconnected) return e.cause;
    return std::nullopt;
  }
  std::vector<std::string> packets() const {
    std::vector<std::string> out;
    for (const TransportEvent& e : events)
      if (e.type == Type::Packet) out.emplace_back(e.bytes.begin(), e.bytes.end());
    return out;
  }
  bool until(const std::function<bool()>& done, test::WaitLimit limit = 10s) {
    return test::step_until([&] { pump(); }, done, limit);
  }
  bool connect_to(uint16_t port) {
    DisconnectCause failure = DisconnectCause::None;
    if (!transport.connect({"127.0.0.1", port, EndpointScheme::WebSocket}, failure)) return false;
    return until([&] { return count(Type::Connected) == 1 || ended(); }) && count(Type::Connected) == 1;
  }
  void send(std::string_view text, Delivery delivery = Delivery::Reliable) {
    transport.send(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), delivery);
  }
};

// Messages a server script has read, shared with the test's thread.
struct Inbox {
  std::mutex mutex;
  std::vector<std::string> messages;
  std::atomic<uint16_t> close_code{0};
  std::atomic<bool> closed{false};
  void add(const std::string& m) {
    std::lock_guard lock(mutex);
    messages.push_back(m);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return messages;
  }
};

TEST(WsTransport, PacketsGoBothWaysReliableOnesInOrderAndFirst) {
  WsTestServer server([](WsServerStream& ws, const std::atomic<bool>& stop) {
    ws.binary(true);
    WsTestServer::read_all(ws, stop, [&](const std::string& m) { ws.write(test::ws_net::buffer(m)); });
  });
  Probe probe;
  ASSERT_TRUE(probe.connect_to(server.port()));
  probe.send("stream", Delivery::Unreliable);
  probe.send("one");
  probe.send(std::string(70000, 'x'));  // past the 64 KiB frame-length boundary
  probe.transport.flush();
  ASSERT_TRUE(probe.until([&] { return probe.packets().size() == 3; }));
  const std::vector<std::string> got = probe.packets();
  EXPECT_EQ(got[0], "one");
  EXPECT_EQ(got[1].size(), 70000u);
  EXPECT_EQ(got[2], "stream");
  const TransportStats s = probe.transport.stats();
  EXPECT_EQ(s.packets_out, 3u);
  EXPECT_EQ(s.packets_in, 3u);
  EXPECT_GT(s.bytes_in, 70006u);
  EXPECT_FALSE(probe.ended());
}

TEST(WsTransport, AHostNameIsLookedUpAndEachOfItsAddressesTried) {
  // localhost may name ::1 first; the server listens on 127.0.0.1 only.
  WsTestServer server([](WsServerStream& ws, const std::atomic<bool>& stop) {
    ws.binary(true);
    WsTestServer::read_all(ws, stop, [&](const std::string& m) { ws.write(test::ws_net::buffer(m)); });
  });
  Probe probe;
  DisconnectCause failure;
  ASSERT_TRUE(probe.transport.connect({"localhost", server.port(), EndpointScheme::WebSocket}, failure));
  ASSERT_TRUE(probe.until([&] { return probe.count(Type::Connected) == 1 || probe.ended(); }));
  ASSERT_EQ(probe.count(Type::Connected), 1u) << "ended: " << int(probe.ended().value_or(DisconnectCause::None));
  probe.send("by name");
  ASSERT_TRUE(probe.until([&] { return probe.packets().size() == 1; }));
  EXPECT_EQ(probe.packets()[0], "by name");
}

TEST(WsTransport, TheRelaysCloseCodeSaysWhyTheConnectionEnded) {
  struct Case {
    const char* what;
    std::optional<uint16_t> code;  // none: the socket just closes, without a close frame
    DisconnectCause cause;
  };
  const Case cases[] = {
      {"kicked", ws_close_code_of(DisconnectCause::DisconnectByServerLogic), DisconnectCause::DisconnectByServerLogic},
      {"slow reader", ws_close_code_of(DisconnectCause::SendQueueFull), DisconnectCause::SendQueueFull},
      {"its own timeout", ws_close_code_of(DisconnectCause::ServerTimeout), DisconnectCause::ServerTimeout},
      {"a code from the future", uint16_t(kWsCauseCodeBase + 200), DisconnectCause::DisconnectByServerReasonUnknown},
      {"a plain normal close", uint16_t(1000), DisconnectCause::DisconnectByServerReasonUnknown},
      {"shutting down", uint16_t(1001), DisconnectCause::DisconnectByServerLogic},
      {"no close frame at all", std::nullopt, DisconnectCause::DisconnectByServerReasonUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WsTestServer server([&](WsServerStream& ws, const std::atomic<bool>& stop) {
      boost::system::error_code ec;
      if (c.code) ws.close(test::ws_beast::websocket::close_reason(*c.code), ec);
      else test::ws_beast::get_lowest_layer(ws).close(ec);
      WsTestServer::hold(stop);
    });
    Probe probe;
    ASSERT_TRUE(probe.connect_to(server.port()));
    ASSERT_TRUE(probe.until([&] { return probe.ended().has_value(); }));
    EXPECT_EQ(*probe.ended(), c.cause);
  }
}

TEST(WsTransport, AGoodbyeWritesWhatWasQueuedFirstThenClosesNormally) {
  Inbox inbox;
  WsTestServer server([&](WsServerStream& ws, const std::atomic<bool>& stop) {
    inbox.close_code = WsTestServer::read_all(ws, stop, [&](const std::string& m) { inbox.add(m); });
    inbox.closed = true;
  });
  Probe probe;
  ASSERT_TRUE(probe.connect_to(server.port()));
  probe.send("leave room");
  probe.transport.disconnect();
  probe.send("after the goodbye");  // dropped: the connection is ending
  ASSERT_TRUE(probe.until([&] { return probe.ended().has_value(); }));
  EXPECT_EQ(*probe.ended(), DisconnectCause::DisconnectByClientLogic);
  ASSERT_TRUE(test::wait_until([&] { return inbox.closed.load(); }));
  EXPECT_EQ(inbox.all(), std::vector<std::string>{"leave room"});
  EXPECT_EQ(inbox.close_code.load(), 1000);
}

TEST(WsTransport, ConnectFailuresAreReportedAsExceptionOnConnect) {
  TransportSettings quick;
  quick.connect_timeout_ms = 300;
  {
    SCOPED_TRACE("nothing listens");
    uint16_t port = 0;
    {
      WsTestServer gone([](WsServerStream&, const std::atomic<bool>&) {});
      port = gone.port();
    }
    Probe probe(quick);
    DisconnectCause failure;
    ASSERT_TRUE(probe.transport.connect({"127.0.0.1", port, EndpointScheme::WebSocket}, failure));
    ASSERT_TRUE(probe.until([&] { return probe.ended().has_value(); }));
    EXPECT_EQ(*probe.ended(), DisconnectCause::ExceptionOnConnect);
    EXPECT_EQ(probe.count(Type::Connected), 0u);
  }
  {
    SCOPED_TRACE("a listener that never answers the upgrade");
    WsTestServer mute([](WsServerStream&, const std::atomic<bool>& stop) { WsTestServer::hold(stop); }, false);
    Probe probe(quick);
    DisconnectCause failure;
    ASSERT_TRUE(probe.transport.connect({"127.0.0.1", mute.port(), EndpointScheme::WebSocket}, failure));
    ASSERT_TRUE(probe.until([&] { return probe.ended().has_value(); }));
    EXPECT_EQ(*probe.ended(), DisconnectCause::ExceptionOnConnect);
    EXPECT_TRUE(mute.accepted());
  }
  {
    SCOPED_TRACE("no such host");
    Probe probe(quick);
    DisconnectCause failure;
    ASSERT_TRUE(probe.transport.connect({"no-such-host.invalid", 7780, EndpointScheme::WebSocket}, failure));
    ASSERT_TRUE(probe.until([&] { return probe.ended().has_value(); }));
    EXPECT_EQ(*probe.ended(), DisconnectCause::ExceptionOnConnect);
  }
  {
    SCOPED_TRACE("no port");
    Probe probe(quick);
    DisconnectCause failure = DisconnectCause::None;
    EXPECT_FALSE(probe.transport.connect({"127.0.0.1", 0, EndpointScheme::WebSocket}, failure));
    EXPECT_EQ(failure, DisconnectCause::ExceptionOnConnect);
  }
}

TEST(WsTransport, AQuietRelayIsProbedAndASilentOneTimesOut) {
  TransportSettings settings;
  settings.peer_timeout_ms = 400;
  settings.ping_interval_ms = 100;
  {
    SCOPED_TRACE("quiet, but it answers the probes");
    // The server counts the probes it answers (Beast answers each ping while it reads).
    std::atomic<int> pings{0};
    WsTestServer server([&](WsServerStream& ws, const std::atomic<bool>& stop) {
      ws.control_callback([&](test::ws_beast::websocket::frame_type kind, test::ws_beast::string_view) {
        if (kind == test::ws_beast::websocket::frame_type::ping) ++pings;
      });
      WsTestServer::read_all(ws, stop, [](const std::string&) {});
    });
    Probe probe(settings);
    ASSERT_TRUE(probe.connect_to(server.port()));
    // A probe goes out only after a ping interval of quiet, so twelve of them span three peer
    // timeouts without a packet; only their answers keep the connection up.
    ASSERT_TRUE(probe.until([&] { return pings >= 12 || probe.ended().has_value(); }));
    EXPECT_FALSE(probe.ended()) << "timed out after " << pings << " answered probes";
  }
  {
    SCOPED_TRACE("silent: it reads nothing, so it answers nothing");
    WsTestServer server([](WsServerStream&, const std::atomic<bool>& stop) { WsTestServer::hold(stop); });
    Probe probe(settings);
    ASSERT_TRUE(probe.connect_to(server.port()));
    ASSERT_TRUE(probe.until([&] { return probe.ended().has_value(); }));
    EXPECT_EQ(*probe.ended(), DisconnectCause::ClientTimeout);
  }
}

TEST(WsTransport, ABusySocketDropsOldStreamPacketsAndEndsOnAReliableBacklog) {
  // A server that reads nothing until told to, then records every message.
  std::atomic<bool> read_now{false};
  Inbox inbox;
  auto lazy = [&](WsServerStream& ws, const std::atomic<bool>& stop) {
    while (!stop && !read_now) std::this_thread::sleep_for(1ms);
    WsTestServer::read_all(ws, stop, [&](const std::string& m) { inbox.add(m); });
  };
  TransportSettings settings;
  settings.max_stream_backlog_bytes = 4096;
  settings.max_send_backlog_bytes = 64 * 1024;
  settings.peer_timeout_ms = 60000;  // the server answers no probe while it does not read
  const std::string filler(1000, 's');
  {
    SCOPED_TRACE("stream packets: the newest survive a full socket");
    WsTestServer server(lazy);
    Probe probe(settings);
    ASSERT_TRUE(probe.connect_to(server.port()));
    // Far more than the socket buffers hold; each stamped with its number.
    const int sent = 40000;
    for (int i = 0; i < sent; ++i) {
      probe.send(std::to_string(i) + ":" + filler, Delivery::Unreliable);
      if (i % 16 == 0) probe.pump();
    }
    probe.send("last", Delivery::Unreliable);
    probe.pump();
    EXPECT_FALSE(probe.ended()) << "a stream backlog never ends the connection";
    read_now = true;
    ASSERT_TRUE(probe.until([&] {
      const auto got = inbox.all();
      return !got.empty() && got.back() == "last";
    }));
    EXPECT_LT(inbox.all().size(), size_t(sent)) << "nothing was dropped: the socket never backed up";
  }
  read_now = false;
  {
    SCOPED_TRACE("reliable packets: a relay that stops reading is given up");
    WsTestServer server(lazy);
    Probe probe(settings);
    ASSERT_TRUE(probe.connect_to(server.port()));
    for (int i = 0; i < 100000 && !probe.ended(); ++i) {
      probe.send(filler);
      if (i % 16 == 0) probe.pump();
    }
    ASSERT_TRUE(probe.ended().has_value());
    EXPECT_EQ(*probe.ended(), DisconnectCause::SendQueueFull);
    read_now = true;
  }
}

TEST(WsTransport, AMessagePastTheLimitEndsTheConnection) {
  WsTestServer server([](WsServerStream& ws, const std::atomic<bool>& stop) {
    ws.binary(true);
    boost::system::error_code ec;
    ws.write(test::ws_net::buffer(std::string(5000, 'z')), ec);
    WsTestServer::read_all(ws, stop, [](const std::string&) {});
  });
  TransportSettings settings;
  settings.max_packet_bytes = 4096;
  Probe probe(settings);
  ASSERT_TRUE(probe.connect_to(server.port()));
  ASSERT_TRUE(probe.until([&] { return probe.ended().has_value(); }));
  EXPECT_EQ(*probe.ended(), DisconnectCause::MessageQueueFull);
  EXPECT_TRUE(probe.packets().empty());
}

TEST(WsTransport, RelayAddressesNameTheirTransport) {
  struct Case {
    const char* text;
    bool ok;
    Endpoint endpoint;
  };
  const Case cases[] = {
      {"127.0.0.1:7770", true, {"127.0.0.1", 7770, EndpointScheme::Enet}},
      {"enet://relay.example.net:7770", true, {"relay.example.net", 7770, EndpointScheme::Enet}},
      {"ws://127.0.0.1:7780", true, {"127.0.0.1", 7780, EndpointScheme::WebSocket}},
      {"ws://[::1]:7780/", true, {"::1", 7780, EndpointScheme::WebSocket}},
      {"wss://relay.example.net:443", false, {}},
      {"http://relay.example.net:80", false, {}},
      {"ws://relay.example.net", false, {}},
      {"ws://:7780", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Endpoint e;
    std::string error;
    ASSERT_EQ(RegionConfig::parse_endpoint(c.text, e, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(e, c.endpoint);
    // The text form reads back as the same address.
    Endpoint again;
    ASSERT_TRUE(RegionConfig::parse_endpoint(e.text(), again, error)) << e.text();
    EXPECT_EQ(again, e);
  }
  // A region file may send a region over WebSocket.
  RegionConfig regions;
  std::string error;
  ASSERT_TRUE(RegionConfig::parse("eu = ws://10.0.0.5:7780\nus = 10.0.0.6:7770\n", regions, error)) << error;
  EXPECT_EQ(regions.resolve("eu")->scheme, EndpointScheme::WebSocket);
  EXPECT_EQ(regions.resolve("us")->scheme, EndpointScheme::Enet);
}

}  // namespace
}  // namespace rf::room
