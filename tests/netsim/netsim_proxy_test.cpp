// The proxy between real clients and a real relay on loopback: ENet's connect-token handshake goes
// through it, each client reaches the relay from its own upstream socket, the delay is felt, and a
// client that reconnects from a new socket takes its port over.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "netsim_proxy.h"
#include "session.h"
#include "tests/support/proxy_thread.h"
#include "tests/support/relay_thread.h"
#include "tests/support/wait_until.h"

namespace rf::netsim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ProxyThread;
using test::pump_until;

struct Client {
  room::Session session;
  std::vector<room::Event> events;
  void pump() {
    session.poll();
    while (auto e = session.next_event()) events.push_back(std::move(*e));
  }
  template <class T>
  const T* first() const {
    for (const room::Event& e : events)
      if (auto* v = std::get_if<T>(&e)) return v;
    return nullptr;
  }
};

// The proxy publishes its counts now and then (every 100 ms): the first published counts that
// `ready` accepts, waited for (bounded) while the clients go on being pumped; the last ones seen
// when none came.
std::vector<PortStats> published(ProxyThread& proxy, std::initializer_list<Client*> clients,
                                 const std::function<bool(const std::vector<PortStats>&)>& ready) {
  std::vector<PortStats> stats;
  pump_until(clients, [&] { return ready(stats = proxy.proxy().stats()); }, 10s);
  return stats;
}

NetsimSettings two_ports(uint16_t relay_port, uint32_t delay_ms) {
  NetsimSettings s;
  s.relay_port = relay_port;
  PortConditions pc;
  pc.up.delay_ms = pc.down.delay_ms = delay_ms;
  pc.up.jitter_ms = pc.down.jitter_ms = 5;
  s.ports = {pc, pc};
  return s;
}

TEST(NetsimProxy, ClientsConnectThroughItAndFeelTheDelay) {
  test::RelayThread relay;
  ProxyThread proxy(two_ports(relay.port(), 40));
  const std::vector<uint16_t> ports = proxy.proxy().ports();
  ASSERT_EQ(ports.size(), 2u);
  Client a, b;
  ASSERT_TRUE(a.session.connect({"127.0.0.1", ports[0]}, "netsim-1"));
  ASSERT_TRUE(b.session.connect({"127.0.0.1", ports[1]}, "netsim-1"));
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return a.session.in_lobby() && b.session.in_lobby(); }));
  ASSERT_TRUE(a.session.create_room("slow"));
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return a.session.in_room(); }));
  ASSERT_TRUE(b.session.join_room("slow"));
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return b.session.in_room(); }));

  room::InstantiateRequest req;
  req.template_name = "Probe";
  const auto sent = Clock::now();
  ASSERT_NE(a.session.instantiate(req), 0);
  a.session.flush();
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return b.first<room::event::Instantiated>() != nullptr; }));
  // Up 40±5 ms through A's port, down 40±5 ms through B's.
  EXPECT_GE(Clock::now() - sent, 70ms);

  // Both ways through both ports have carried something (the handshakes at least).
  const std::vector<PortStats> stats = published(proxy, {&a, &b}, [](const std::vector<PortStats>& s) {
    for (const PortStats& p : s)
      if (p.up.delivered == 0 || p.down.delivered == 0) return false;
    return !s.empty();
  });
  ASSERT_EQ(stats.size(), 2u);
  for (const PortStats& p : stats) {
    EXPECT_GT(p.up.delivered, 0u);
    EXPECT_GT(p.down.delivered, 0u);
    EXPECT_EQ(p.rebinds, 0u);
    EXPECT_EQ(p.up.lost_random + p.down.lost_random, 0u);
  }
  EXPECT_EQ(relay.stats().connects_refused.get(), 0u);
  EXPECT_EQ(relay.stats().tokens_invalid.get(), 0u);
  EXPECT_GE(relay.stats().tokens_valid.get(), 2u);
}

TEST(NetsimProxy, AClientThatReconnectsTakesItsPortOver) {
  test::RelayThread relay;
  ProxyThread proxy(two_ports(relay.port(), 5));
  const uint16_t port = proxy.proxy().ports()[0];
  auto a = std::make_unique<Client>();
  ASSERT_TRUE(a->session.connect({"127.0.0.1", port}, "netsim-1"));
  ASSERT_TRUE(pump_until({a.get()}, [&] { return a->session.in_lobby(); }));
  a->session.disconnect();
  ASSERT_TRUE(pump_until({a.get()}, [&] { return a->first<room::event::Disconnected>() != nullptr; }));
  // A fresh transport comes from a fresh socket: the proxy gives it a fresh source toward the relay,
  // whose connect token then matches.
  a = std::make_unique<Client>();
  ASSERT_TRUE(a->session.connect({"127.0.0.1", port}, "netsim-1"));
  ASSERT_TRUE(pump_until({a.get()}, [&] { return a->session.in_lobby(); }));
  // The new socket is one rebind of the port.
  const auto rebound = published(proxy, {a.get()}, [](const std::vector<PortStats>& s) { return s[0].rebinds > 0; });
  EXPECT_EQ(rebound[0].rebinds, 1u);
}

TEST(NetsimProxy, AnOutageLongerThanTheTimeoutDropsTheClient) {
  test::RelayThread relay;
  NetsimSettings s = two_ports(relay.port(), 5);
  // From 1.5 s on, nothing passes either way for 20 s.
  s.ports[0].up.outages = s.ports[0].down.outages = {{1500000, 20000000, 0}};
  ProxyThread proxy(s);
  room::SessionSettings settings;
  settings.transport.peer_timeout_ms = 1000;
  Client a{room::Session(settings)};
  ASSERT_TRUE(a.session.connect({"127.0.0.1", proxy.proxy().ports()[0]}, "netsim-1"));
  ASSERT_TRUE(pump_until({&a}, [&] { return a.session.in_lobby(); }));
  ASSERT_TRUE(pump_until({&a}, [&] { return a.first<room::event::Disconnected>() != nullptr; }, 15s));
  const auto lost = published(proxy, {&a}, [](const std::vector<PortStats>& s) { return s[0].up.lost_outage > 0; });
  EXPECT_GT(lost[0].up.lost_outage, 0u);
}

}  // namespace
}  // namespace rf::netsim
