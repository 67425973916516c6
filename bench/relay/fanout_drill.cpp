#include "fanout_drill.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/support/since.h"
#include "attack_datagrams.h"
#include "connect_token_fetch.h"
#include "proc_stats.h"
#include "relay_child.h"
#include "view_ids.h"
#include "wire.h"

namespace rf::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kMagic = 0x52464c47;  // marks the honest pair's timestamped payloads

uint64_t now_ns() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

template <class M>
void append(std::vector<uint8_t>& bytes, const M& m) {
  // The drill writes its own messages: one that does not encode is a broken drill.
  if (!room::encode(m, bytes)) {
    std::fprintf(stderr, "fanout: a drill message does not encode\n");
    std::abort();
  }
}

void send(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable) {
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (enet_peer_send(peer, reliable ? room::kReliableChannel : room::kUnreliableChannel, p) != 0)
    enet_packet_destroy(p);
}

template <class M>
void send_one(ENetPeer* peer, const M& m) {
  std::vector<uint8_t> bytes;
  append(bytes, m);
  send(peer, bytes, true);
}

// One ENet host bound to one source address, with the clients it carries.
struct Source {
  ENetHost* host = nullptr;
  struct Client {
    ENetPeer* peer = nullptr;
    room::ActorId actor = 0;
    bool joined = false;
    bool gone = false;
    uint64_t sent = 0;
  };
  std::vector<Client> clients;
  ~Source() {
    if (host) enet_host_destroy(host);
  }
};

ENetAddress relay_address(uint16_t port) {
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  a.port = port;
  return a;
}

Source::Client* client_of(Source& s, ENetPeer* peer) {
  for (auto& c : s.clients)
    if (c.peer == peer) return &c;
  return nullptr;
}

// Decodes the messages of one received packet.
template <class F>
void each_message(const ENetPacket& packet, F on) {
  room::FrameReader reader(room::ByteView(packet.data, packet.dataLength));
  while (!reader.done()) {
    room::Frame frame;
    if (reader.next(frame) != room::DecodeError::None) return;
    room::ToClientMessage m;
    if (room::decode(frame, m) == room::DecodeError::None) on(m);
  }
}

// Reacts to what the relay sends a flooding client while it joins; afterwards reads and drops.
void on_flood_event(Source& s, const ENetEvent& e, uint32_t room_index) {
  Source::Client* c = client_of(s, e.peer);
  if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
    if (c) c->gone = true;
    return;
  }
  if (e.type != ENET_EVENT_TYPE_RECEIVE) return;
  if (c && !c->joined)
    each_message(*e.packet, [&](const room::ToClientMessage& m) {
      if (std::holds_alternative<room::Welcome>(m)) {
        // The first to arrive creates the room; a create of an existing name is refused, so then join it.
        send_one(c->peer, room::CreateRoom{"flood-" + std::to_string(room_index), 16, true, true});
      } else if (const auto* failed = std::get_if<room::OperationFailed>(&m)) {
        if (failed->request == uint8_t(room::MessageKind::CreateRoom))
          send_one(c->peer, room::JoinRoom{"flood-" + std::to_string(room_index)});
      } else if (const auto* joined = std::get_if<room::JoinedRoom>(&m)) {
        c->actor = joined->actor;
        room::SpawnInfo spawn;
        spawn.view = c->actor * room::view_ids::kPerActor + 1;
        spawn.template_name = "Player";
        send_one(c->peer, room::Instantiate{spawn});
        c->joined = true;
      }
    });
  enet_packet_destroy(e.packet);
}

struct Flood {
  std::vector<std::unique_ptr<Source>> sources;
  std::atomic<uint64_t> sent{0};
  std::atomic<uint32_t> joined{0}, gone{0};
};

// Opens the flooding clients (the relay hands each source one token; every client of the source uses it).
bool open_flood(const FanoutOptions& o, uint16_t port, Flood& flood) {
  const ENetAddress relay = relay_address(port);
  for (uint32_t a = 0; a < o.addresses; ++a) {
    auto s = std::make_unique<Source>();
    ENetAddress self{};
    self.host = ENET_HOST_TO_NET_32(loopback_source(a * 250));  // one per /24
    s->host = enet_host_create(&self, o.peers_per_address, room::kChannelCount, 0, 0);
    if (!s->host) return false;
    uint32_t token = 0;
    if (!room::fetch_connect_token(s->host, relay, 3s, token)) {
      std::fprintf(stderr, "fanout: no connect token for source %u\n", a);
      return false;
    }
    for (uint32_t i = 0; i < o.peers_per_address; ++i) {
      ENetAddress to = relay;
      Source::Client c;
      c.peer = enet_host_connect(s->host, &to, room::kChannelCount, token);
      s->clients.push_back(c);
    }
    flood.sources.push_back(std::move(s));
  }
  // Connect, introduce, join: all sources at once, bounded in time.
  const auto t0 = Clock::now();
  uint32_t joined = 0;
  const uint32_t want = o.addresses * o.peers_per_address;
  while (joined < want && since(t0) < 20) {
    joined = 0;
    for (size_t a = 0; a < flood.sources.size(); ++a) {
      Source& s = *flood.sources[a];
      ENetEvent e;
      while (enet_host_service(s.host, &e, 0) > 0) {
        const size_t i = client_of(s, e.peer) ? size_t(client_of(s, e.peer) - s.clients.data()) : 0;
        // Each room mixes the addresses, as a flood spread to dodge a per-address budget would.
        const uint32_t room_index = uint32_t((i * o.addresses + a) / o.room_size);
        if (e.type == ENET_EVENT_TYPE_CONNECT)
          send_one(e.peer, room::Hello{room::kProtocolVersion, "drill", "f" + std::to_string(a) + "-" + std::to_string(i)});
        else
          on_flood_event(s, e, room_index);
      }
      for (const auto& c : s.clients) joined += c.joined;
    }
    std::this_thread::sleep_for(1ms);
  }
  flood.joined = joined;
  return true;
}

void flood_loop(const FanoutOptions& o, Flood& flood, size_t first, size_t step, std::atomic<bool>& stop) {
  const auto t0 = Clock::now();
  const double per_packet = double(o.bundle) / o.rate;  // seconds between one client's datagrams
  uint64_t round = 0;
  std::vector<uint8_t> bytes;
  while (!stop) {
    const auto due = uint64_t(since(t0) / per_packet);
    for (size_t a = first; a < flood.sources.size(); a += step) {
      Source& s = *flood.sources[a];
      for (auto& c : s.clients) {
        if (!c.joined || c.gone) continue;
        for (; c.sent < due; ++c.sent) {
          bytes.clear();
          for (uint32_t k = 0; k < o.bundle; ++k) {
            room::TransformSample sample;
            sample.time_ms = uint32_t(round++);
            append(bytes, room::TransformUpdate{c.actor * room::view_ids::kPerActor + 1, sample});
          }
          send(c.peer, bytes, false);
          flood.sent += o.bundle;
        }
      }
      ENetEvent e;
      while (enet_host_service(s.host, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
          if (Source::Client* c = client_of(s, e.peer); c && !c->gone) {
            c->gone = true;
            ++flood.gone;
          }
        }
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      }
    }
    std::this_thread::sleep_for(1ms);
  }
}

// The honest pair: its own room, 20 state updates a second each way, every one timestamped.
struct Pair {
  std::mutex lock;
  std::vector<double> delays_ms;
  uint64_t sent = 0, received = 0;
  uint32_t disconnects = 0;
  bool ready = false;
};

struct Honest {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  room::ActorId actor = 0;
  bool joined = false;
  ~Honest() {
    if (host) enet_host_destroy(host);
  }
};

// Connects and joins (or creates) `room`; false when that did not happen in time.
bool honest_join(Honest& h, uint16_t port, const std::string& room_name, bool create) {
  h.host = enet_host_create(nullptr, 1, room::kChannelCount, 0, 0);
  if (!h.host) return false;
  const ENetAddress relay = relay_address(port);
  uint32_t token = 0;
  if (!room::fetch_connect_token(h.host, relay, 3s, token)) return false;
  h.peer = enet_host_connect(h.host, &relay, room::kChannelCount, token);
  const auto t0 = Clock::now();
  ENetEvent e;
  while (!h.joined && since(t0) < 5) {
    if (enet_host_service(h.host, &e, 2) <= 0) continue;
    if (e.type == ENET_EVENT_TYPE_CONNECT) send_one(h.peer, room::Hello{room::kProtocolVersion, "drill", "honest"});
    if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
    each_message(*e.packet, [&](const room::ToClientMessage& m) {
      if (std::holds_alternative<room::Welcome>(m)) {
        if (create) send_one(h.peer, room::CreateRoom{room_name, 4, true, true});
        else send_one(h.peer, room::JoinRoom{room_name});
      } else if (const auto* joined = std::get_if<room::JoinedRoom>(&m)) {
        h.actor = joined->actor;
        room::SpawnInfo spawn;
        spawn.view = h.actor * room::view_ids::kPerActor + 1;
        spawn.template_name = "Player";
        send_one(h.peer, room::Instantiate{spawn});
        h.joined = true;
      }
    });
    enet_packet_destroy(e.packet);
  }
  return h.joined;
}

void honest_loop(uint16_t port, Pair& pair, std::atomic<bool>& stop, std::atomic<bool>& measure) {
  Honest a, b;
  if (!honest_join(a, port, "honest-pair", true) || !honest_join(b, port, "honest-pair", false)) {
    std::fprintf(stderr, "fanout: the honest pair could not join\n");
    stop = true;
    return;
  }
  {
    std::lock_guard g(pair.lock);
    pair.ready = true;
  }
  const auto t0 = Clock::now();
  uint64_t ticks = 0;
  bool down[2] = {false, false};
  Honest* ends[2] = {&a, &b};
  while (!stop) {
    const auto due = uint64_t(since(t0) * 20);
    for (; ticks < due; ++ticks)
      for (int k = 0; k < 2; ++k) {
        if (down[k]) continue;
        uint8_t payload[16];
        const uint64_t t = now_ns();
        std::memcpy(payload, &kMagic, 4);
        std::memcpy(payload + 4, &t, 8);
        std::memset(payload + 12, measure ? 1 : 0, 4);
        std::vector<uint8_t> bytes;
        append(bytes, room::StateUpdate{ends[k]->actor * room::view_ids::kPerActor + 1, room::ByteView(payload, 16)});
        send(ends[k]->peer, bytes, false);
        if (measure) {
          std::lock_guard g(pair.lock);
          ++pair.sent;
        }
      }
    for (int k = 0; k < 2; ++k) {
      ENetEvent e;
      while (enet_host_service(ends[k]->host, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_DISCONNECT && !down[k]) {
          down[k] = true;
          std::lock_guard g(pair.lock);
          ++pair.disconnects;
        }
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        const uint64_t arrived = now_ns();
        each_message(*e.packet, [&](const room::ToClientMessage& m) {
          const auto* s = std::get_if<room::StateRelayed>(&m);
          if (!s || s->payload.size() != 16 || std::memcmp(s->payload.data(), &kMagic, 4) != 0) return;
          uint64_t t;
          std::memcpy(&t, s->payload.data() + 4, 8);
          if (s->payload[12] == 0) return;  // sent before the measured window
          std::lock_guard g(pair.lock);
          ++pair.received;
          pair.delays_ms.push_back(double(arrived - t) / 1e6);
        });
        enet_packet_destroy(e.packet);
      }
    }
    std::this_thread::sleep_for(1ms);
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double metric(const std::map<std::string, double>& m, const std::string& name) {
  const auto it = m.find(name);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

std::vector<std::string> fanout_relay_args(const FanoutOptions& o, uint16_t metrics_port) {
  const std::string per = std::to_string(std::max<uint32_t>(o.peers_per_address, 4));
  const std::string joins = std::to_string(4 * std::max<uint32_t>(o.peers_per_address, 4));  // a create, then a join
  return {"--metrics-port", std::to_string(metrics_port), "--connects-per-second-per-address", per,
          "--connect-burst-per-address", per, "--max-half-open-per-address", per, "--max-peers-per-address", per,
          "--joins-per-second-per-address", joins, "--join-burst-per-address", joins};
}

FanoutResult run_fanout(const FanoutOptions& o, uint16_t port, uint16_t metrics_port, pid_t relay_pid, bool print) {
  FanoutResult result;
  std::atomic<bool> stop{false}, measure{false};
  Pair pair;
  std::thread honest([&] { honest_loop(port, pair, stop, measure); });
  const auto ready_by = Clock::now() + 12s;
  for (bool ready = false; !ready && Clock::now() < ready_by && !stop; std::this_thread::sleep_for(2ms)) {
    std::lock_guard g(pair.lock);
    ready = pair.ready;
  }
  Flood flood;
  if (stop || !open_flood(o, port, flood)) {
    stop = true;
    honest.join();
    std::fprintf(stderr, "fanout: the drill could not set up\n");
    return result;
  }
  const std::map<std::string, double> before = metrics_port ? scrape_metrics(metrics_port, 2s) : std::map<std::string, double>{};
  const auto cpu0 = relay_pid > 0 ? process_cpu(relay_pid) : std::nullopt;
  const auto t0 = Clock::now();
  measure = true;
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < o.threads; ++t)
    threads.emplace_back([&, t] { flood_loop(o, flood, t, o.threads, stop); });
  while (since(t0) < o.seconds) std::this_thread::sleep_for(50ms);
  measure = false;
  const double window = since(t0);
  const auto cpu1 = relay_pid > 0 ? process_cpu(relay_pid) : std::nullopt;
  const std::map<std::string, double> after = metrics_port ? scrape_metrics(metrics_port, 2s) : std::map<std::string, double>{};
  std::this_thread::sleep_for(500ms);  // the last measured updates arrive
  stop = true;
  for (auto& t : threads) t.join();
  honest.join();

  result.ran = true;
  result.window_s = window;
  result.flood_joined = flood.joined;
  result.flood_gone = flood.gone;
  result.flood_sent_per_s = double(flood.sent.load()) / window;
  {
    std::lock_guard g(pair.lock);
    result.honest_sent = pair.sent;
    result.honest_received = pair.received;
    result.honest_disconnects = pair.disconnects;
    result.p50_ms = percentile(pair.delays_ms, 0.5);
    result.p99_ms = percentile(pair.delays_ms, 0.99);
    result.max_ms = percentile(pair.delays_ms, 1.0);
  }
  if (!print) return result;
  const auto delta = [&](const char* name) { return (metric(after, name) - metric(before, name)) / window; };
  const double cpu = cpu0 && cpu1 ? 100.0 * (cpu1->user_s + cpu1->sys_s - cpu0->user_s - cpu0->sys_s) / window : -1;
  std::printf("fanout flood: %u addresses x %u clients (%u joined), %u transforms/s each in rooms of %u, %.1f s\n",
              o.addresses, o.peers_per_address, result.flood_joined, o.rate, o.room_size, window);
  std::printf("  flood sent %.0f messages/s; relay handled %.0f/s, delivered %.0f/s, shed %.0f/s, rate-dropped %.0f/s; "
              "relay CPU %.0f %%; flood clients disconnected %u\n",
              result.flood_sent_per_s, delta("ringfire_relay_messages_in_total"), delta("ringfire_relay_messages_out_total"),
              delta("ringfire_relay_dropped_total{reason=\"shed\"}"), delta("ringfire_relay_dropped_total{reason=\"rate\"}"),
              cpu, result.flood_gone);
  std::printf("  honest pair: %llu of %llu updates arrived (%.2f %%), one-way p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
              "disconnected %u of 2\n",
              static_cast<unsigned long long>(result.honest_received), static_cast<unsigned long long>(result.honest_sent),
              result.honest_sent ? 100.0 * double(result.honest_received) / double(result.honest_sent) : 0.0, result.p50_ms,
              result.p99_ms, result.max_ms, result.honest_disconnects);
  return result;
}

}  // namespace rf::bench
