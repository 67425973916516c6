// A Session over WebSocket beside one over ENet, through a real relay on loopback: the same states on
// the way in, the same room, streams both ways, and the same cause when the relay goes away.
#include <gtest/gtest.h>

#include <optional>

#include "tests/relay/loopback_support.h"

namespace rf::testing {
namespace {

using room::ConnectionState;
using room::DisconnectCause;
using room::EndpointScheme;
namespace event = room::event;

// A client that also keeps every state it was seen in, in order, without repeats.
struct Watched : Client {
  using Client::Client;
  std::vector<ConnectionState> states;
  void pump() {
    Client::pump();
    if (states.empty() || states.back() != session.state()) states.push_back(session.state());
  }
};

TEST(WsSession, AWebSocketClientLivesAsAnEnetOneDoesInTheSameRoom) {
  std::optional<RelayThread> relay(std::in_place);
  Watched browser("browser"), desktop("desktop");
  room::Endpoint ws = relay->ws_endpoint();
  ws.scheme = EndpointScheme::WebSocket;
  browser.states.push_back(browser.session.state());
  desktop.states.push_back(desktop.session.state());
  ASSERT_TRUE(browser.session.connect(ws, "v1"));
  ASSERT_TRUE(desktop.session.connect(relay->endpoint(), "v1"));
  auto pump_both = [&](const std::function<bool()>& done) {
    return test::step_until([&] { browser.pump(); desktop.pump(); }, done, std::chrono::seconds(20));
  };
  ASSERT_TRUE(pump_both([&] { return browser.session.in_lobby() && desktop.session.in_lobby(); }));
  EXPECT_EQ(browser.states, desktop.states) << "the same states on the way in";

  ASSERT_TRUE(browser.session.create_room("mixed"));
  ASSERT_TRUE(pump_both([&] { return browser.session.in_room(); }));
  ASSERT_TRUE(desktop.session.join_room("mixed"));
  ASSERT_TRUE(pump_both([&] { return desktop.session.in_room() && browser.session.players().size() == 2; }));
  const room::ViewId mine = browser.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  const room::ViewId theirs = desktop.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(pump_both([&] { return desktop.session.object(mine) && browser.session.object(theirs); }));

  // The unreliable stream both ways.
  const uint8_t state[] = {7, 7, 7};
  ASSERT_TRUE(pump_both([&] {
    (void)browser.session.send_state(mine, room::ByteView(state));
    (void)desktop.session.send_state(theirs, room::ByteView(state));
    return browser.count<event::StateReceived>() > 0 && desktop.count<event::StateReceived>() > 0;
  }));
  EXPECT_GT(browser.session.transport_stats().bytes_in, 0u);

  // The relay shuts down: both hear it, with the same cause.
  relay.reset();
  ASSERT_TRUE(pump_both([&] { return browser.count<event::Disconnected>() == 1 && desktop.count<event::Disconnected>() == 1; }));
  EXPECT_EQ(browser.all<event::Disconnected>()[0].cause, desktop.all<event::Disconnected>()[0].cause);
  EXPECT_EQ(browser.session.state(), ConnectionState::Disconnected);
}

}  // namespace
}  // namespace rf::testing
