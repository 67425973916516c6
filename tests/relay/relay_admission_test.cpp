// Who gets a connection slot when attackers hold or flood them, zero-length datagrams, and the
// metrics page under a connection storm. The real relay on 127.0.0.1; attacking sources are spread
// over loopback addresses (Linux routes all of 127/8 to lo).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "bench/relay/attack_datagrams.h"
#include "loopback_support.h"
#include "metrics_server.h"

namespace rf::testing {
namespace {

using namespace rf::room;
using bench::SourceSocket;

// Attacker `i`'s address: in one /24 for every 250 of them (`spread` false), or a /24 each.
uint32_t attacker(uint32_t i, bool spread) {
  return spread ? (127u << 24) | ((40u + i / 250) << 16) | ((i % 250) << 8) | 7u : bench::loopback_source(i);
}

// Full handshakes that hold slots: an ENet host per address keeping `per_address` connections
// open (reopening what the relay drops), optionally entering the lobby like an idle player.
class Holders {
 public:
  Holders(const Endpoint& relay, uint32_t addresses, uint32_t per_address, bool spread, bool lobby) : lobby_(lobby) {
    enet_address_set_host_ip(&relay_, relay.host.c_str());
    relay_.port = relay.port;
    for (uint32_t i = 0; i < addresses; ++i) {
      ENetAddress self{};
      self.host = ENET_HOST_TO_NET_32(attacker(i, spread));
      Holder h;
      h.host = enet_host_create(&self, per_address, 2, 0, 0);
      if (h.host) EXPECT_TRUE(fetch_connect_token(h.host, relay_, 2s, h.token));
      h.peers.assign(per_address, nullptr);
      holders_.push_back(std::move(h));
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Holders() {
    stop_ = true;
    thread_.join();
    for (Holder& h : holders_)
      if (h.host) enet_host_destroy(h.host);
  }
  size_t connected() const { return connected_; }

 private:
  struct Holder {
    ENetHost* host = nullptr;
    uint32_t token = 0;
    std::vector<ENetPeer*> peers;
  };
  void run() {
    std::vector<uint8_t> hello, join_lobby;
    EXPECT_TRUE(encode(Hello{kProtocolVersion, "v1", "holder"}, hello));
    EXPECT_TRUE(encode(JoinLobby{}, join_lobby));
    // Bounded: the test ends it; each round is a few milliseconds.
    for (int round = 0; !stop_ && round < 100000; ++round) {
      size_t up = 0;
      for (Holder& h : holders_) {
        if (!h.host) continue;
        ENetEvent e;
        while (enet_host_service(h.host, &e, 0) > 0) {
          if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
          if (e.type != ENET_EVENT_TYPE_CONNECT || !lobby_) continue;
          for (const auto* bytes : {&hello, &join_lobby}) {
            ENetPacket* p = enet_packet_create(bytes->data(), bytes->size(), ENET_PACKET_FLAG_RELIABLE);
            if (enet_peer_send(e.peer, 0, p) != 0) enet_packet_destroy(p);
          }
        }
        for (ENetPeer*& p : h.peers) {
          up += p && p->state == ENET_PEER_STATE_CONNECTED;
          if (round % 50 == 0 && (!p || p->state == ENET_PEER_STATE_DISCONNECTED))
            p = enet_host_connect(h.host, &relay_, 2, h.token);
        }
      }
      connected_ = up;
      std::this_thread::sleep_for(2ms);
    }
  }
  ENetAddress relay_{};
  bool lobby_;
  std::vector<Holder> holders_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> connected_{0};
  std::thread thread_;
};

// A flood of datagrams from `sources` at about `rate` a second, made by `make(i)` for source i.
class DatagramFlood {
 public:
  DatagramFlood(std::vector<std::unique_ptr<SourceSocket>> sources, std::vector<std::vector<uint8_t>> datagrams,
                uint32_t rate)
      : sources_(std::move(sources)), datagrams_(std::move(datagrams)) {
    thread_ = std::thread([this, rate] {
      const auto start = std::chrono::steady_clock::now();
      // Bounded: at most 20 s.
      while (!stop_ && std::chrono::steady_clock::now() - start < 20s) {
        const auto due = uint64_t(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * rate);
        for (; sent_ < due; ++sent_) {
          const size_t i = sent_ % sources_.size();
          sources_[i]->send(datagrams_[i].data(), datagrams_[i].size());
        }
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  ~DatagramFlood() {
    stop_ = true;
    thread_.join();
  }
  uint64_t sent() const { return sent_; }

 private:
  std::vector<std::unique_ptr<SourceSocket>> sources_;
  std::vector<std::vector<uint8_t>> datagrams_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

// Half-open handshakes carrying good tokens (each source fetched its own), from `addresses` addresses.
std::unique_ptr<DatagramFlood> half_open_flood(const Endpoint& relay, uint32_t addresses, bool spread) {
  std::vector<std::unique_ptr<SourceSocket>> sources;
  std::vector<std::vector<uint8_t>> datagrams;
  std::mt19937 random(5);
  for (uint32_t i = 0; i < addresses * 4; ++i) {
    sources.push_back(std::make_unique<SourceSocket>(attacker(i % addresses, spread), relay.port));
    uint32_t token = 0;
    sources.back()->fetch_token(token, 3);
    datagrams.push_back(bench::connect_datagram(token, random()));
  }
  // Each source repeats its connect: the relay sees a resent one, or a new one once it has dropped it.
  return std::make_unique<DatagramFlood>(std::move(sources), std::move(datagrams), 5000);
}

std::unique_ptr<DatagramFlood> empty_flood(const Endpoint& relay, uint32_t addresses) {
  std::vector<std::unique_ptr<SourceSocket>> sources;
  for (uint32_t i = 0; i < addresses; ++i) sources.push_back(std::make_unique<SourceSocket>(attacker(i, false), relay.port));
  return std::make_unique<DatagramFlood>(std::move(sources), std::vector<std::vector<uint8_t>>(addresses), 50000);
}

enum class Attack { HalfOpen256, Hold64, HoldInLobby256, ZeroLength };

struct AttackCase {
  Attack attack;
  const char* name;
};

class SlotAttack : public ::testing::TestWithParam<AttackCase> {};

// While the attack runs, legitimate clients (from 127.0.0.1, a network of their own) connect, enter
// the lobby and join one room; players already in the room are never the ones that give way.
TEST_P(SlotAttack, LegitimateClientsStillJoinAndTheDefenceIsCounted) {
  RelayThread relay;  // the defaults: 1024 slots
  const Endpoint at = relay.endpoint();
  const relay::RelayStats& s = relay.stats();
  std::unique_ptr<Holders> holders;
  std::unique_ptr<DatagramFlood> flood;
  const uint64_t calls_before = s.service_calls.get();
  switch (GetParam().attack) {
    case Attack::HalfOpen256: flood = half_open_flood(at, 256, true); break;
    case Attack::Hold64: holders = std::make_unique<Holders>(at, 64, 16, false, false); break;
    case Attack::HoldInLobby256: holders = std::make_unique<Holders>(at, 256, 4, true, true); break;
    case Attack::ZeroLength: flood = empty_flood(at, 64); break;
  }
  if (GetParam().attack == Attack::HoldInLobby256) {
    // Every slot taken before the players come.
    ASSERT_TRUE(pump_until({}, [&] { return s.peers.get() >= 1020; }, 20s)) << s.peers.get();
  } else {
    std::this_thread::sleep_for(700ms);
  }
  std::vector<std::unique_ptr<Client>> owned;
  std::vector<Client*> all;
  for (int i = 0; i < 4; ++i) {
    owned.push_back(std::make_unique<Client>("real" + std::to_string(i)));
    Client& c = *owned.back();
    all.push_back(&c);
    ASSERT_TRUE(c.session.connect(at, "v1"));
    ASSERT_TRUE(pump_until(all, [&] { return c.session.in_lobby() || c.count<event::Disconnected>() > 0; }, 10s));
    ASSERT_TRUE(c.session.in_lobby()) << "client " << i << " could not enter the lobby";
    ASSERT_TRUE(i == 0 ? c.session.create_room("floodroom") : c.session.join_room("floodroom"));
    ASSERT_TRUE(pump_until(all, [&] { return c.session.in_room(); }, 10s)) << "client " << i << " could not join";
  }
  // Those in the room stay there while the attack goes on.
  pump_until(all, [] { return false; }, 1500ms);
  for (Client* c : all) EXPECT_TRUE(c->session.in_room());
  switch (GetParam().attack) {
    case Attack::HalfOpen256:
      EXPECT_GT(s.connects_evicted.get(), 0u) << "handshakes of crowded networks gave way";
      break;
    case Attack::Hold64:
      EXPECT_GT(s.connects_over_network.get(), 0u) << "one /24 kept to its share";
      EXPECT_LE(s.peers.get(), 64u + 4);
      break;
    case Attack::HoldInLobby256:
      EXPECT_GE(s.connects_evicted.get(), 4u) << "each player replaced a holder";
      break;
    case Attack::ZeroLength: {
      const uint64_t sent = flood->sent();
      flood.reset();
      ASSERT_TRUE(pump_until({}, [&] { return s.dropped_empty.get() + 100 >= sent; }, 10s)) << s.dropped_empty.get();
      // Each empty datagram used to end a transport pass of its own.
      EXPECT_LT(s.service_calls.get() - calls_before, sent / 4);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RelayAdmission, SlotAttack,
                         ::testing::Values(AttackCase{Attack::HalfOpen256, "HalfOpenGoodTokensFrom256Networks"},
                                           AttackCase{Attack::Hold64, "FullHandshakesFrom64AddressesOfOneNetwork"},
                                           AttackCase{Attack::HoldInLobby256, "LobbyHoldersFrom256NetworksFillEverySlot"},
                                           AttackCase{Attack::ZeroLength, "ZeroLengthDatagrams"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A connection that says hello but never enters the lobby gives its slot back.
class EntryOverTransport : public ::testing::TestWithParam<Transport> {};

TEST_P(EntryOverTransport, AConnectionThatNeverEntersTheLobbyIsDropped) {
  relay::ServerSettings settings = loopback_settings();
  settings.entry_timeout_ms = 600;
  RelayThread relay(settings);
  auto peer = raw_peer(GetParam(), relay);
  ASSERT_TRUE(peer);
  RawPeer& raw = *peer;
  raw.send_message(Hello{kProtocolVersion, "v1", "idle"});
  EXPECT_EQ(raw.wait_disconnect(10s), static_cast<int64_t>(DisconnectCause::DisconnectByServerLogic));
  EXPECT_EQ(relay.stats().kicks_not_entered.get(), 1u);
  // A player in the lobby past the same time stays.
  Client player("player");
  ASSERT_TRUE(player.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until({&player}, [&] { return player.session.in_lobby(); }));
  pump_until({&player}, [] { return false; }, 1500ms);
  EXPECT_TRUE(player.session.in_lobby());
}

INSTANTIATE_TEST_SUITE_P(RelayAdmission, EntryOverTransport, ::testing::Values(Transport::Enet, Transport::WebSocket),
                         [](const auto& info) { return transport_name(info.param); });

// A connection storm on the metrics page: threads opening connections that never ask, as fast as
// they can, while a monitor scrapes.
TEST(RelayMetrics, AScrapeIsServedDuringAConnectionStorm) {
  relay::RelayStats stats;
  relay::RelayLog log(nullptr);
  relay::MetricsServer metrics(relay::MetricsSettings{}, stats, log);
  std::string error;
  ASSERT_TRUE(metrics.start(error)) << error;
  std::atomic<bool> stop{false};
  std::vector<std::thread> storm;
  for (int t = 0; t < 8; ++t)
    storm.emplace_back([&] {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(metrics.port());
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      std::vector<int> open;
      for (int i = 0; !stop && i < 2'000'000; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        open.push_back(fd);
        if (open.size() >= 200) {
          for (int f : open) ::close(f);
          open.clear();
        }
      }
      for (int f : open) ::close(f);
    });
  std::this_thread::sleep_for(200ms);
  const auto scrape = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(metrics.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string page;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string request = "GET /metrics HTTP/1.0\r\n\r\n";
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) page.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return page.find("HTTP/1.0 200 OK") != std::string::npos;
  };
  // A scraper whose connection waited behind the storm may be the one let go when the table is
  // full; what must never happen is a monitor missing two scrapes in a row.
  int served_first_time = 0, missed_twice = 0;
  constexpr int kScrapes = 20;
  for (int i = 0; i < kScrapes; ++i) {
    if (scrape()) {
      ++served_first_time;
    } else if (!scrape()) {
      ++missed_twice;
    }
    std::this_thread::sleep_for(20ms);
  }
  stop = true;
  for (auto& t : storm) t.join();
  EXPECT_EQ(missed_twice, 0) << served_first_time << " of " << kScrapes << " scrapes answered at the first try";
  EXPECT_GE(served_first_time, kScrapes / 2) << "scrapes answered at the first try during the storm";
}

}  // namespace
}  // namespace rf::testing
