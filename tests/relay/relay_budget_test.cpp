// The relay under attack on 127.0.0.1: the late-joiner cache amplification, connect floods from many
// source addresses, garbage and oversized datagrams, slow consumers, idle metrics clients. Each case
// drives the real relay and checks that it stays within its budgets and keeps serving the others.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "bench/relay/attack_datagrams.h"
#include "loopback_support.h"
#include "metrics_server.h"
#include "tests/support/free_port.h"

namespace rf::testing {
namespace {

using namespace rf::room;
using bench::SourceSocket;

// A raw client that introduces itself and then does what it is told, never reading unless asked.
// (A WebSocket one keeps a small receive buffer, so that not reading soon shows at the relay.)
std::unique_ptr<RawPeer> introduced(const RelayThread& relay, const std::string& nickname,
                                    Transport transport = Transport::Enet) {
  test::WsClientOptions small;
  small.receive_buffer = 32768;
  auto raw = raw_peer(transport, relay, small);
  if (!raw) return nullptr;
  raw->send_message(Hello{kProtocolVersion, "v1", nickname});
  raw->wait_disconnect(200ms);  // reads the welcome
  return raw;
}


std::vector<Client*> ptrs_of(std::vector<std::unique_ptr<Client>>& owned) {
  // The pointers stay good while `owned` keeps its clients, even if the vector grows, because each
  // client lives on the heap. Callers build the list anew for each pump so that later joiners are
  // included.
  std::vector<Client*> out;
  for (auto& c : owned) out.push_back(c.get());
  return out;
}

// An object carrying about `bytes` of instantiation data (in values of at most 500 bytes).
InstantiateRequest blob(size_t bytes) {
  InstantiateRequest r{"Crate", {}, {}, 0, {}, false, false};
  // Both min() calls see the same `left`, so the count reaches exactly zero and cannot wrap below
  // it. For 3400 bytes this makes six values of 500 and one of 400.
  for (size_t left = bytes; left > 0; left -= std::min<size_t>(left, 500))
    r.data.push_back(Value{Bytes{std::vector<uint8_t>(std::min<size_t>(left, 500), 0xAB)}});
  return r;
}

size_t refusals(const Client& c, const std::string& reason) {
  size_t n = 0;
  // Counts over everything the client has recorded so far, so a test interested in new refusals
  // must compare with an earlier count.
  for (const auto& r : c.all<event::OperationRefused>()) n += r.reason == reason;
  return n;
}

// Instantiates `count` blobs and waits until each was echoed to nobody (a lone owner) or refused.
void instantiate_many(Client& owner, int count, size_t bytes) {
  for (int i = 0; i < count; ++i) {
    owner.session.instantiate(blob(bytes));
    // A condition that never holds turns pump_until() into a timed pump. Every 50th object gets 20
    // ms here; a batch of 20 relies on the 300 ms after the loop alone.
    if (i % 50 == 49) pump_until({&owner}, [] { return false; }, 20ms);
  }
  pump_until({&owner}, [] { return false; }, 300ms);
}

// The returned reference survives later calls, since growing `owned` moves the pointers and not
// the clients. Joining goes to "room-a" whatever the name, so a client called "a" must have
// created its room first.
Client& join_new(std::vector<std::unique_ptr<Client>>& owned, const Endpoint& relay, const std::string& name,
                 bool create) {
  owned.push_back(std::make_unique<Client>(name));
  Client& c = *owned.back();
  EXPECT_TRUE(c.session.connect(relay, "v1"));
  EXPECT_TRUE(pump_until({&c}, [&] { return c.session.in_lobby(); }));
  if (create) {
    EXPECT_TRUE(c.session.create_room("room-" + name));
  } else {
    EXPECT_TRUE(c.session.join_room("room-a"));
  }
  EXPECT_TRUE(pump_until({&c}, [&] { return c.session.in_room(); }));
  return c;
}

TEST(RelayBudget, CachedObjectsStopAtTheRoomAndRelayBudgetsAndAreGivenBackWhenRoomsGo) {
  relay::ServerSettings settings = loopback_settings();
  // Each blob carries 1000 bytes, so at most eight fit into 8192 and at least twelve of a's twenty
  // are refused. That leaves the relay-wide 12288 some 4 KB for room b, which therefore meets the
  // relay's limit before its own.
  settings.limits.max_cache_bytes_per_room = 8192;
  settings.limits.max_cache_bytes_total = 12288;
  RelayThread relay(settings);
  std::vector<std::unique_ptr<Client>> owned;
  Client& a = join_new(owned, relay.endpoint(), "a", true);
  instantiate_many(a, 20, 1000);
  EXPECT_GE(refusals(a, "room cache byte limit reached"), 10u);
  EXPECT_LE(relay.stats().cached_bytes.get(), 8192u);
  EXPECT_GT(relay.stats().cached_bytes.get(), 7000u);

  Client& b = join_new(owned, relay.endpoint(), "b", true);
  instantiate_many(b, 20, 1000);
  EXPECT_GE(refusals(b, "relay cache budget reached"), 10u);
  EXPECT_LE(relay.stats().cached_bytes.get(), 12288u);

  // Room a goes with its last player: its bytes come back and room b may grow again.
  a.session.disconnect();
  // Waits for the room itself to go, not just for the client to leave, because the freed bytes are
  // what room b needs next.
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return relay.stats().rooms.get() == 1; }));
  const size_t refused_before = refusals(b, "relay cache budget reached");
  // Three more blobs on top of b's roughly 4 KB stay under both the room's 8192 and the relay's
  // 12288, so no new refusal is due.
  instantiate_many(b, 3, 1000);
  EXPECT_EQ(refusals(b, "relay cache budget reached"), refused_before);
  b.session.disconnect();
  ASSERT_TRUE(pump_until({&b}, [&] { return relay.stats().rooms.get() == 0; }));
  // Exactly zero, with no tolerance: a byte charged but not given back would shrink the relay's
  // budget for good.
  EXPECT_EQ(relay.stats().cached_bytes.get(), 0u);
}

// Fills a room's cache to about `bytes` (in ~3.5 KB objects, from as many players as it takes);
// returns how many objects the room holds.
size_t fill_cache(std::vector<std::unique_ptr<Client>>& owned, const Endpoint& relay, RelayThread& thread,
                  uint64_t bytes) {
  size_t sent = 0;
  join_new(owned, relay, "a", true);
  // Stops once less than 4096 bytes are left, about one more object. The limits of 8 players and
  // 900 objects each end the loops even if the cache never gets that full.
  for (int player = 0; thread.stats().cached_bytes.get() + 4096 < bytes && player < 8; ++player) {
    Client& p = player == 0 ? *owned[0] : join_new(owned, relay, "f" + std::to_string(player), false);
    for (int i = 0; i < 900 && thread.stats().cached_bytes.get() + 4096 < bytes; ++i) {
      // A zero return is not counted as sent, so it cannot inflate the result.
      sent += p.session.instantiate(blob(3400)) != 0;
      // The counter trails the sends, because the relay handles them on its own thread. Pumping
      // after every 20 objects lets it catch up and keeps the overshoot small.
      if (i % 20 == 19) pump_until(ptrs_of(owned), [] { return false; }, 5ms);
    }
    pump_until(ptrs_of(owned), [] { return false; }, 200ms);
  }
  size_t refused = 0;
  for (auto& c : owned) refused += c->count<event::OperationRefused>();
  // Objects sent past the limit came back as refusals, so the difference is what the room holds.
  // The 200 ms pump after each player is there to collect those refusals first.
  return sent - refused;
}

// Attacks that apply to any transport run over each of them.
class OverTransport : public ::testing::TestWithParam<Transport> {};

std::string transport_case(const ::testing::TestParamInfo<Transport>& info) { return transport_name(info.param); }

class JoinLeaveFlood : public OverTransport {};

TEST_P(JoinLeaveFlood, AgainstAFullCacheStaysWithinTheQueueBudget) {
  relay::ServerSettings settings = loopback_settings();
  settings.limits.max_bytes_per_second = 16u << 20;  // fill the room quickly; the attack needs no bandwidth
  settings.limits.max_messages_per_second = 100000;
  settings.limits.message_burst = 100000;
  RelayThread relay(settings);
  std::vector<std::unique_ptr<Client>> owned;
  const size_t objects = fill_cache(owned, relay.endpoint(), relay, settings.limits.max_cache_bytes_per_room);
  const uint64_t cache = relay.stats().cached_bytes.get();
  ASSERT_GT(cache, 900'000u) << "the room's cache is nearly full";
  ASSERT_LE(cache, settings.limits.max_cache_bytes_per_room);

  // Each attacker asks for the whole cache over and over and never reads a byte of it.
  constexpr int kAttackers = 4, kPairs = 150;
  std::vector<std::unique_ptr<RawPeer>> attackers;
  for (int i = 0; i < kAttackers; ++i) {
    attackers.push_back(introduced(relay, "x" + std::to_string(i), GetParam()));
    ASSERT_TRUE(attackers.back());
  }
  const auto started = std::chrono::steady_clock::now();
  for (int pair = 0; pair < kPairs; ++pair)
    for (auto& x : attackers) {
      x->send_message(JoinRoom{"room-a"});
      x->send_message(LeaveRoom{});
    }
  // Meanwhile a real player joins that room and gets all of it within 3 s.
  owned.push_back(std::make_unique<Client>("late"));
  Client& late = *owned.back();
  ASSERT_TRUE(late.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until(ptrs_of(owned), [&] { return late.session.in_lobby(); }));
  ASSERT_TRUE(late.session.join_room("room-a"));
  ASSERT_TRUE(pump_until(ptrs_of(owned), [&] { return late.count<event::Instantiated>() == objects; }, 10s));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 3.0);

  const uint64_t bound = uint64_t(kAttackers + 2) * settings.max_peer_queue_bytes;
  EXPECT_LE(relay.stats().queued_bytes_peak.get(), bound) << "without a bound: " << kPairs * kAttackers
                                                          << " copies of " << cache << " bytes";
  EXPECT_GT(relay.stats().dropped_join_rate.get(), 0u) << "joins are paced";
  EXPECT_GT(relay.stats().dropped_budget.get(), 0u) << "a join whose cache does not fit the queue is refused";
  EXPECT_EQ(relay.stats().kicks_behind.get(), 0u) << "refused, not queued and then dropped";
  RecordProperty("queued_bytes_peak", std::to_string(relay.stats().queued_bytes_peak.get()));

  // Gone attackers leave nothing queued behind.
  attackers.clear();
  EXPECT_TRUE(pump_until(ptrs_of(owned), [&] { return relay.stats().queued_bytes.get() < 65536; }, 15s))
      << relay.stats().queued_bytes.get();
}

INSTANTIATE_TEST_SUITE_P(RelayBudget, JoinLeaveFlood, ::testing::Values(Transport::Enet, Transport::WebSocket),
                         transport_case);

// Clients that stop reading, against their own queue bound or against the bound of all queues.
struct SlowConsumerCase {
  // Becomes part of the test's name, so it may hold just letters, digits and underscores.
  const char* name;
  int sleepers;
  uint32_t peer_bound;
  uint64_t total_bound;
};

class SlowConsumers : public ::testing::TestWithParam<std::tuple<SlowConsumerCase, Transport>> {};

TEST_P(SlowConsumers, AreDroppedWithACauseAndTheOthersCarryOn) {
  const SlowConsumerCase& c = std::get<0>(GetParam());
  relay::ServerSettings settings = loopback_settings();
  settings.max_peer_queue_bytes = c.peer_bound;
  settings.max_queued_bytes_total = c.total_bound;
  settings.limits.max_cache_bytes_per_room = 8u << 20;  // the cache must not stop the owner first
  settings.limits.max_bytes_per_second = 16u << 20;
  settings.limits.max_messages_per_second = 100000;
  settings.limits.message_burst = 100000;
  RelayThread relay(settings);
  std::vector<std::unique_ptr<Client>> owned;
  Client& owner = join_new(owned, relay.endpoint(), "a", true);
  Client& peer = join_new(owned, relay.endpoint(), "b", false);
  std::vector<std::unique_ptr<RawPeer>> sleepers;
  for (int i = 0; i < c.sleepers; ++i) {
    sleepers.push_back(introduced(relay, "sleeper" + std::to_string(i), std::get<1>(GetParam())));
    ASSERT_TRUE(sleepers.back());
    sleepers.back()->send_message(JoinRoom{"room-a"});
    sleepers.back()->wait_disconnect(300ms);
    ASSERT_EQ(frames_of<JoinedRoom>(*sleepers.back()).size(), 1u);
  }

  // The owner keeps creating objects; the sleepers never read their copies.
  size_t owner_made = 0;
  for (int i = 0; i < 999 && relay.stats().kicks_behind.get() < size_t(c.sleepers); ++i) {
    owner_made += owner.session.instantiate(blob(2000)) != 0;
    pump_until(ptrs_of(owned), [] { return false; }, 1ms);
  }
  ASSERT_TRUE(pump_until(ptrs_of(owned), [&] { return peer.count<event::PlayerLeft>() == size_t(c.sleepers); }));
  EXPECT_EQ(relay.stats().kicks_behind.get(), size_t(c.sleepers)) << "only the sleepers were dropped";
  for (auto& sleeper : sleepers)
    EXPECT_EQ(sleeper->wait_disconnect(5s), static_cast<int64_t>(DisconnectCause::SendQueueFull));
  EXPECT_LE(relay.stats().queued_bytes_peak.get(), std::min<uint64_t>(c.total_bound, 4ull * c.peer_bound) + 65536);
  EXPECT_TRUE(owner.session.in_room());
  EXPECT_TRUE(peer.session.in_room());
  // The member that reads got every object the owner made.
  const size_t made = owner_made - owner.count<event::OperationRefused>();
  EXPECT_TRUE(pump_until(ptrs_of(owned), [&] { return peer.count<event::Instantiated>() == made; }));
}

INSTANTIATE_TEST_SUITE_P(RelayBudget, SlowConsumers,
                         ::testing::Combine(::testing::Values(SlowConsumerCase{"OwnQueueBound", 1, 256u << 10, 128ull << 20},
                                                              SlowConsumerCase{"AllQueuesBound", 2, 1u << 20, 1280ull << 10}),
                                            ::testing::Values(Transport::Enet, Transport::WebSocket)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + transport_name(std::get<1>(info.param));
                         });

TEST(RelayBudget, JoinsArePacedPerClient) {
  relay::ServerSettings settings = loopback_settings();
  settings.limits.join_burst = 3;
  RelayThread relay(settings);
  std::vector<std::unique_ptr<Client>> owned;
  join_new(owned, relay.endpoint(), "a", true);
  auto hopper = introduced(relay, "hopper");
  ASSERT_TRUE(hopper);
  for (int i = 0; i < 6; ++i) {
    hopper->send_message(JoinRoom{"room-a"});
    hopper->send_message(LeaveRoom{});
  }
  pump_until(ptrs_of(owned), [] { return false; }, 300ms);
  hopper->wait_disconnect(300ms);
  EXPECT_EQ(frames_of<JoinedRoom>(*hopper).size(), 3u);
  size_t paced = 0;
  for (const auto& f : frames_of<OperationFailed>(*hopper)) paced += f.reason == "joining too often; wait a moment";
  EXPECT_EQ(paced, 3u);
  EXPECT_EQ(relay.stats().dropped_join_rate.get(), 3u);
}

// The connect floods: spoofed sources without a token, forged tokens, and many real sources that
// fetched good tokens. Legitimate clients must keep joining within 3 s while each runs.
enum class Flood { NoToken, ForgedToken, GoodTokens };

class ConnectFlood : public ::testing::TestWithParam<Flood> {};

TEST_P(ConnectFlood, LegitimateClientsJoinWithinThreeSecondsThroughout) {
  RelayThread relay;  // the defaults: 1024 slots, 2 s half-open timeout
  const Flood kind = GetParam();
  // 64 addresses with 4 ports each make 256 sockets. At 5000 datagrams a second that is about 20
  // per socket and 78 per address.
  constexpr int kAddresses = 64, kPortsPerAddress = 4, kRatePerSecond = 5000;
  std::vector<std::unique_ptr<SourceSocket>> sources;
  std::vector<uint32_t> tokens;
  for (int i = 0; i < kAddresses * kPortsPerAddress; ++i) {
    // The modulo gives sockets 0, 64, 128 and 192 the same address with different ports, so a
    // limit per address sees the four as one source.
    sources.push_back(std::make_unique<SourceSocket>(bench::loopback_source(i % kAddresses), relay.endpoint().port));
    ASSERT_TRUE(sources.back()->ok());
    // A made-up value that serves as the forged token. For GoodTokens, fetch_token() overwrites it
    // with one the relay issued to this very socket, and for NoToken zero is stored instead.
    uint32_t token = 0x12345678u + uint32_t(i);
    if (kind == Flood::GoodTokens) {
      ASSERT_TRUE(sources.back()->fetch_token(token));
    }
    tokens.push_back(kind == Flood::NoToken ? 0 : token);
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  std::thread flood([&] {
    // The fixed seed makes every run draw the same sequence.
    std::mt19937 random(7);
    const auto start = std::chrono::steady_clock::now();
    // Bounded: at most 8 s of flood, paced in 1 ms steps.
    while (!stop && std::chrono::steady_clock::now() - start < 8s) {
      // Works out how many should have gone by now, so a late wake-up is made good in the next
      // step: after 2 s the target is 10,000 however long each sleep took.
      const auto due = uint64_t(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                                kRatePerSecond);
      while (sent < due) {
        const size_t i = sent % sources.size();
        const auto datagram = bench::connect_datagram(tokens[i], random());
        sources[i]->send(datagram.data(), datagram.size());
        ++sent;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  std::this_thread::sleep_for(500ms);  // the flood is in full swing
  std::vector<double> join_seconds;
  std::vector<std::unique_ptr<Client>> owned;
  for (int i = 0; i < 6; ++i) {
    owned.push_back(std::make_unique<Client>("real" + std::to_string(i)));
    Client& c = *owned.back();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.session.connect(relay.endpoint(), "v1"));
    // Also ends on a disconnect, so a refused client fails at once instead of using up its 5 s.
    // The next line then tells the two outcomes apart.
    const bool in_lobby = pump_until({&c}, [&] { return c.session.in_lobby() || c.count<event::Disconnected>() > 0; }, 5s);
    ASSERT_TRUE(in_lobby && c.session.in_lobby()) << "client " << i << " could not connect";
    if (i == 0) {
      ASSERT_TRUE(c.session.create_room("floodroom"));
    } else {
      ASSERT_TRUE(c.session.join_room("floodroom"));
    }
    ASSERT_TRUE(pump_until(ptrs_of(owned), [&] { return c.session.in_room(); }, 5s));
    join_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // Spaces the joins over more than a second of flood and keeps the earlier clients serviced
    // meanwhile.
    pump_until(ptrs_of(owned), [] { return false; }, 200ms);
  }
  // The flag must be set before the join, or the join would wait for the rest of the 8 s. After it
  // `sent` no longer changes, so the checks below compare against a final number.
  stop = true;
  flood.join();
  for (size_t i = 0; i < join_seconds.size(); ++i) EXPECT_LT(join_seconds[i], 3.0) << "client " << i;
  const relay::RelayStats& s = relay.stats();
  switch (kind) {
    case Flood::NoToken:
    case Flood::ForgedToken:
      // The margin of 10 allows for datagrams that were sent last and are not yet counted.
      EXPECT_GE(s.tokens_invalid.get() + 10, sent.load()) << "every flooding connect was dropped before ENet";
      EXPECT_EQ(s.half_open_reset.get(), 0u) << "no slot was ever given to one";
      break;
    case Flood::GoodTokens:
      // These tokens pass the check, so the relay has to hold the flood back by refusing connects
      // per address.
      EXPECT_GT(s.connects_refused.get(), sent.load() / 2) << "most were over their address's allowance";
      break;
  }
  std::string times;
  for (double t : join_seconds) times += std::to_string(t) + " ";
  RecordProperty("join_seconds", times);
}

INSTANTIATE_TEST_SUITE_P(RelayGate, ConnectFlood, ::testing::Values(Flood::NoToken, Flood::ForgedToken, Flood::GoodTokens),
                         [](const auto& info) {
                           // Returns the readable suffix for each test's name; the return after
                           // the switch serves a value outside the enum.
                           switch (info.param) {
                             case Flood::NoToken: return std::string("NoToken");
                             case Flood::ForgedToken: return std::string("ForgedToken");
                             case Flood::GoodTokens: return std::string("GoodTokensFromManyAddresses");
                           }
                           return std::string();
                         });

TEST(RelayGate, ATokenReplyIsNoLargerThanItsRequestAndBindsTheSourcePort) {
  RelayThread relay;
  SourceSocket one(bench::loopback_source(1), relay.endpoint().port);
  // Same address as `one` but a port of its own, so the port is all that can make the relay refuse
  // the token later on.
  SourceSocket other(bench::loopback_source(1), relay.endpoint().port);
  const auto request = connect_token::make_request(42);
  ASSERT_TRUE(one.send(request.data(), request.size()));
  const std::vector<uint8_t> reply = one.receive(2000);
  uint32_t token = 0;
  // The reply has to match the 42 from the request, so an answer to some other request is not
  // taken for this one.
  ASSERT_TRUE(connect_token::parse_reply(reply, 42, token));
  // A request can carry a forged source address, so a reply larger than its request would let the
  // relay multiply traffic towards a third party.
  EXPECT_LE(reply.size(), request.size());
  // A request cut short, padded or of another version gets no answer at all.
  for (std::vector<uint8_t> bad : {std::vector<uint8_t>(request.begin(), request.end() - 1),
                                   std::vector<uint8_t>(64, 0xFF)}) {
    other.send(bad.data(), bad.size());
    EXPECT_TRUE(other.receive(100).empty());
  }
  // A token is good only for the address and port it was handed to.
  const auto stolen = bench::connect_datagram(token, 99);
  other.send(stolen.data(), stolen.size());
  // With no clients to pump, this simply polls the counter until the deadline.
  ASSERT_TRUE(pump_until({}, [&] { return relay.stats().tokens_invalid.get() == 1; }));
  EXPECT_EQ(relay.stats().token_requests.get(), 1u);
  // The two bad requests count as garbage and not as token requests, which is why the counter
  // above stays at 1.
  EXPECT_EQ(relay.stats().dropped_garbage.get(), 2u);
}

TEST(RelayGate, AClientAsksAgainWhenItsTokenRequestIsLost) {
  // The client starts before anything listens: its first requests go nowhere.
  relay::ServerSettings settings = loopback_settings();
  // The client needs the port before the relay exists, so port 0 will not do here. It is chosen
  // among the UDP ports, which ENet uses.
  settings.port = rf::test::free_loopback_port(SOCK_DGRAM);
  Client early("early");
  ASSERT_TRUE(early.session.connect({"127.0.0.1", settings.port}, "v1"));
  // For 600 ms nothing listens on that port. The client can reach the lobby later only by
  // repeating its request.
  pump_until({&early}, [] { return false; }, 600ms);
  RelayThread relay(settings);
  EXPECT_TRUE(pump_until({&early}, [&] { return early.session.in_lobby(); }, 5s));
  EXPECT_GE(relay.stats().token_requests.get(), 1u);
}

TEST(RelayGate, TokensExpireAfterTwoWindowsAndNodesSharingASecretAcceptEachOthers) {
  relay::GateSettings settings;
  settings.secret_hex = "00112233445566778899aabbccddeeff";
  settings.token_window_s = 10;
  relay::ConnectGate a, b, stranger;
  std::string error;
  ASSERT_TRUE(a.configure(settings, error)) << error;
  ASSERT_TRUE(b.configure(settings, error)) << error;
  // Configured without the shared secret, so it stands for a node that does not belong to the
  // group.
  ASSERT_TRUE(stranger.configure({}, error)) << error;
  // A whole multiple of the 10 s window, so t + 19'999 is the last millisecond of the second
  // window counted from t and still Valid, while t + 30'000 is well past it and Expired.
  const uint64_t t = 1'000'000'000;  // ms
  const uint32_t host = 0x0100007F, port = 5000;
  const uint32_t token = a.mint(host, port, t);
  struct Case {
    const relay::ConnectGate* gate;
    uint32_t port;
    uint64_t at;
    relay::TokenCheck expected;
  };
  // Expired is kept apart from Invalid: an old token is still recognised as the relay's own,
  // whereas a wrong port or a foreign secret is not.
  for (const Case& c : {Case{&a, port, t, relay::TokenCheck::Valid}, Case{&b, port, t + 9000, relay::TokenCheck::Valid},
                        Case{&a, port, t + 19'999, relay::TokenCheck::Valid},
                        Case{&a, port, t + 30'000, relay::TokenCheck::Expired},
                        Case{&a, port + 1, t, relay::TokenCheck::Invalid},
                        Case{&stranger, port, t, relay::TokenCheck::Invalid}})
    EXPECT_EQ(c.gate->check(host, static_cast<uint16_t>(c.port), token, c.at), c.expected) << c.port << " " << c.at - t;
  relay::GateSettings bad = settings;
  bad.secret_hex = "not hex";
  // A secret that is not hex is reported as an error, even on a gate that was configured before.
  EXPECT_FALSE(a.configure(bad, error));
}

TEST(RelayGarbage, EveryDroppedDatagramIsCountedAndTheRelayServesOn) {
  RelayThread relay;
  SourceSocket junk(bench::loopback_source(3), relay.endpoint().port);
  // Starts from a well-formed connect datagram, so that the flag set below is the one thing that
  // makes it garbage.
  std::vector<uint8_t> compressed = bench::connect_datagram(0, 1);
  compressed[0] |= 0x40;  // the compressed flag: the relay compresses nothing
  std::vector<uint8_t> unknown_peer(32, 0);
  unknown_peer[0] = 0x00;
  unknown_peer[1] = 0x05;  // peer 5, which is not connected
  std::vector<uint8_t> cut_connect = bench::connect_datagram(0, 1);
  // Keeps 10 bytes, too few for a connect command, so it must be dropped as garbage before its
  // missing token matters.
  cut_connect.resize(10);
  const std::vector<std::vector<uint8_t>> cases = {
      {0x01},
      std::vector<uint8_t>(40, 0x00),
      unknown_peer,
      compressed,
      cut_connect,
      {0xFF, 0xFF, 'R', 'F', 'Z', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) junk.send(c.data(), c.size());
  // Waits for exactly one count per datagram; a case that was missed or counted twice would keep
  // the numbers apart.
  ASSERT_TRUE(pump_until({}, [&] { return relay.stats().dropped_garbage.get() == cases.size(); }))
      << relay.stats().dropped_garbage.get();
  Client after("after");
  ASSERT_TRUE(after.session.connect(relay.endpoint(), "v1"));
  EXPECT_TRUE(pump_until({&after}, [&] { return after.session.in_lobby(); }));
}

class OversizedPacket : public OverTransport {};

TEST_P(OversizedPacket, GetsItsSenderDisconnectedWithAReason) {
  RelayThread relay;  // the transports' packet limit: 64 KiB
  auto raw = introduced(relay, "big", GetParam());
  ASSERT_TRUE(raw);
  raw->send(std::vector<uint8_t>(100'000, 0x11), true);
  EXPECT_EQ(raw->wait_disconnect(5s), static_cast<int64_t>(DisconnectCause::DisconnectByServerLogic));
  const auto kicks = frames_of<Kick>(*raw);
  // The WebSocket layer refuses the message by its header and closes at once, its own close code
  // (1009, message too big) saying why; ENet's client is told in a notice first.
  ASSERT_EQ(kicks.size(), GetParam() == Transport::Enet ? 1u : 0u);
  if (!kicks.empty()) {
    EXPECT_EQ(kicks[0].reason, "sent a packet over the size limit");
  }
  // The WebSocket client may hear the close before the relay has counted it.
  EXPECT_TRUE(test::wait_until([&] { return relay.stats().kicks_stalled.get() == 1; }));
  EXPECT_GE(relay.stats().dropped_oversized.get(), 1u);
  EXPECT_EQ(relay.stats().kicks_stalled.get(), 1u);
}

INSTANTIATE_TEST_SUITE_P(RelayGarbage, OversizedPacket, ::testing::Values(Transport::Enet, Transport::WebSocket),
                         transport_case);

TEST(RelayGarbage, AClientWhoseReliableStreamStallsIsDisconnectedWithAReason) {
  relay::ServerSettings settings = loopback_settings();
  settings.stall_timeout_ms = 500;
  RelayThread relay(settings);
  auto raw = introduced(relay, "gap");
  ASSERT_TRUE(raw);
  static_cast<RawEnetClient&>(*raw).send_reliable_with_gap();
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(raw->wait_disconnect(5s), static_cast<int64_t>(DisconnectCause::DisconnectByServerLogic));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 3s);
  const auto kicks = frames_of<Kick>(*raw);
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_EQ(kicks[0].reason, "its reliable stream stalled");
  EXPECT_EQ(relay.stats().kicks_stalled.get(), 1u);
}

// A client that connects to the metrics page and says nothing.
int idle_connection(uint16_t port) {
  // The caller owns the returned descriptor and has to close it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

std::string scrape(uint16_t port) {
  const int fd = idle_connection(port);
  const std::string request = "GET /metrics HTTP/1.0\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  timeval timeout{3, 0};
  // If the server never answers, recv() fails after 3 s and the loop ends with an empty page, so
  // the test fails instead of hanging.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string page;
  char buffer[4096];
  // Reads until the server closes the connection, which is how an HTTP/1.0 reply ends.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) page.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return page;
}

TEST(RelayMetrics, IdleConnectionsCannotLockAScraperOut) {
  relay::RelayStats stats;
  relay::RelayLog log(nullptr);
  relay::MetricsSettings settings;
  settings.max_connections = 8;
  settings.deadline_ms = 1000;
  relay::MetricsServer metrics(settings, stats, log);
  std::string error;
  ASSERT_TRUE(metrics.start(error)) << error;
  std::vector<int> idle;
  // Opens 24 silent connections against a limit of 8, so the scraper arrives when the idle ones
  // alone could fill every place.
  for (int i = 0; i < 3 * 8; ++i) idle.push_back(idle_connection(metrics.port()));
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(scrape(metrics.port()).find("HTTP/1.0 200 OK"), std::string::npos);
  // The idle ones are closed by the server, not left open.
  std::this_thread::sleep_for(1500ms);
  char byte;
  // Zero means that the server closed the connection; one still open would give -1, since
  // MSG_DONTWAIT does not block. The 1.5 s sleep is longer than the server's 1 s deadline, so by
  // now the newest idle connection must be gone too.
  EXPECT_EQ(::recv(idle.back(), &byte, 1, MSG_DONTWAIT), 0) << "closed by the server";
  for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace rf::testing
