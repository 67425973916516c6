// ringfire-netcode-bench: how smoothly remote copies move under delay, jitter, loss and outages.
//
// In one process: a relay, ringfire-netsim's proxy (one port per client, the same conditions on
// both) and two game engines on the real content, paced at 60 frames a second of wall time. The
// owner (master client) moves its avatar on a scripted path (turns, stops, dashes, an arc) and
// fires, carries a gun hero on its ring, and runs a room-owned bot on the same path half a loop
// out of phase. The observer records, each frame, where it shows the avatar, the bot and the hero;
// the owner records where they truly are. See smoothness.h for the metrics.
//
// Conditions: each client's link gets RTT/2 ± jitter/2 each way, so a client's round trip and
// the owner-to-observer delay are both about the named RTT; loss applies to each direction of
// each link (a transform crosses two links).
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "app/game_setup.h"
#include "arena/AI_Control.h"
#include "arena/Hero_Control.h"
#include "arena/Player_Control.h"
#include "bench/netcode/scripted_path.h"
#include "bench/netcode/smoothness.h"
#include "call_table_file.h"
#include "data/Scr_GameData.h"
#include "enet_relay_server.h"
#include "netsim_proxy.h"
#include "platform/cli/cli_checks.h"
#include "platform/cli/version_flag.h"
#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf::bench {
namespace {

using Clock = std::chrono::steady_clock;
// Seconds per frame; turns durations into frame counts and paces the loops.
constexpr double kStep = 1.0 / 60;

struct Condition {
  const char* name;
  const char* label;
  uint32_t rtt_ms, jitter_ms;  // round trip, and its spread either way
  double loss;                 // per direction of each link
  double outage_at_s = 0, outage_s = 0;  // on the observer's link, both directions
};

const Condition kConditions[] = {
    {"lan", "LAN", 0, 0, 0},
    {"100ms", "100 ms RTT ± 10 ms", 100, 10, 0},
    {"150ms", "150 ± 30 ms, 2 % loss", 150, 30, 0.02},
    {"250ms", "250 ± 50 ms, 5 % loss", 250, 50, 0.05},
    {"outage", "150 ± 30 ms, 2 % loss, 2 s outage", 150, 30, 0.02, 20, 2},
};

// Splits the round trip over both directions: 150 ± 30 ms becomes a delay of 75 ms with 15 ms of
// jitter each way. Loss is not split. The outage goes to the observer's link only, with its
// seconds turned into microseconds, so 20 s becomes 20,000,000.
netsim::LinkConditions link_of(const Condition& c, bool observer) {
  netsim::LinkConditions l;
  l.delay_ms = c.rtt_ms / 2;
  l.jitter_ms = c.jitter_ms / 2;
  l.loss = c.loss;
  if (observer && c.outage_s > 0)
    l.outages.push_back({uint64_t(c.outage_at_s * 1e6), uint64_t(c.outage_s * 1e6), 0});
  return l;
}

// A thread running a component until destroyed.
template <class Server>
class Serving {
 public:
  // Passes its arguments on to the server's constructor; nothing runs until start is called.
  template <class... A>
  explicit Serving(A&&... args) : server_(std::forward<A>(args)...) {}
  // The server is started on the caller's thread, so that an error can be returned, and only then
  // is the thread made. The loop gets a predicate that tells it when to stop.
  bool start(std::string& error) {
    if (!server_.start(error)) return false;
    thread_ = std::thread([this] { server_.run([this] { return stop_.load(); }); });
    return true;
  }
  // Raises the flag and waits, because the thread uses server_ and stop_, which are destroyed
  // right after this body. If start failed or was never called there is no thread to join.
  ~Serving() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Server& get() { return server_; }

 private:
  Server server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A quiet relay on a free loopback port, serving on its own thread while it lives.
class LoopbackRelay {
 public:
  // Throws if the relay cannot start, so an existing object is one that is serving.
  LoopbackRelay() : serving_(settings(), log_) {
    std::string error;
    if (!serving_.start(error)) throw std::runtime_error(error);
  }
  uint16_t port() { return serving_.get().port(); }

 private:
  static relay::ServerSettings settings() {
    relay::ServerSettings rs;
    rs.bind = "127.0.0.1";
    rs.port = 0;
    rs.verbose = false;
    std::string error;
    rs.calls = room::load_call_table(std::string(RINGFIRE_SOURCE_CONTENT) + "/net/calls.json", error);
    if (!rs.calls) throw std::runtime_error(error);
    return rs;
  }
  relay::RelayLog log_{nullptr, false};
  Serving<relay::EnetRelayServer> serving_;
};

// One player: an engine on the real content, linked to the relay through the proxy port it is
// given. The constructor throws on failure, so room is taken from an engine that was set up.
struct Client {
  explicit Client(uint16_t port, uint64_t seed) : engine(config(seed)) {
    std::string error;
    app::GameSetup setup;
    setup.relay = "127.0.0.1:" + std::to_string(port);
    setup.keep_log = false;
    if (!app::set_up_game(engine, setup, error)) throw std::runtime_error(error);
    // An empty scene made on the spot, so that the avatars, bots and heroes are the ones the bench
    // asks for.
    engine.content().put_scene("netbench", nlohmann::json::parse(R"({"objects": []})"));
    if (!engine.load_scene_now("netbench")) throw std::runtime_error("bench scene");
    room = engine.module<room::RoomClient>();
  }
  static EngineConfig config(uint64_t seed) {
    EngineConfig c;
    c.content_root = RINGFIRE_SOURCE_CONTENT;
    c.seed = seed;
    return c;
  }
  // Where this client shows a networked object now. Empty for id 0, for a view it does not know
  // and for an object about to be destroyed, so a gap in the copies is not mistaken for a
  // position.
  std::optional<Vec3> position(room::ViewId id) const {
    room::NetworkView* v = id ? room->find_view(id) : nullptr;
    if (!v || v->object().marked_for_destroy()) return std::nullopt;
    return v->transform().position();
  }
  Engine engine;
  room::RoomClient* room = nullptr;
};

struct Result {
  Smoothness avatar, bot, hero;
  bool dropped = false;
  double network_ms = 0;  // the configured mean owner-to-observer delay
  double up_bps = 0, down_bps = 0;  // the observer's link, datagram payload bytes
};

// Steps both engines until the condition holds, which is how connecting and joining move forward
// here. The condition is tested after each pair of frames; false means that the time ran out
// first.
bool frames_until(Client& a, Client& b, const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    a.engine.frame();
    b.engine.frame();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

Result run_condition(const Condition& c, double seconds, double warmup_s, uint64_t seed) {
  LoopbackRelay relay;
  std::string error;

  netsim::NetsimSettings ns;
  ns.relay_port = relay.port();
  ns.seed = seed;
  ns.ports = {{0, link_of(c, false), link_of(c, false)}, {0, link_of(c, true), link_of(c, true)}};
  Serving<netsim::NetsimProxy> proxy(ns);
  if (!proxy.start(error)) throw std::runtime_error(error);
  const std::vector<uint16_t> ports = proxy.get().ports();

  Client owner(ports[0], seed), observer(ports[1], seed + 1);
  Scr_GameData* data = Scr_GameData::In(owner.engine);
  if (!data) throw std::runtime_error("no catalogue");
  owner.room->set_nickname("owner");
  observer.room->set_nickname("observer");
  if (!owner.room->connect("eu", data->verRelay) || !observer.room->connect("eu", data->verRelay))
    throw std::runtime_error("cannot start connecting");
  if (!frames_until(owner, observer, [&] { return owner.room->in_lobby() && observer.room->in_lobby(); }, 20))
    throw std::runtime_error("cannot reach the relay through the proxy");
  if (!owner.room->create_room({.name = std::string("netbench-") + c.name})) throw std::runtime_error("no room asked");
  if (!frames_until(owner, observer, [&] { return owner.room->in_room(); }, 20)) throw std::runtime_error("no room");
  if (!observer.room->join_random()) throw std::runtime_error("no join asked");
  if (!frames_until(owner, observer, [&] { return observer.room->in_room(); }, 20)) throw std::runtime_error("no join");

  SceneObject* avatar = owner.room->instantiate("Player", {0, 0, 0}, Quat::identity());
  SceneObject* bot = owner.room->instantiate_room_object("AI001", {60, 0, 0}, Quat::identity(), 0, {std::string("bot")});
  if (!avatar || !bot) throw std::runtime_error("cannot make the avatar or the bot");
  const room::ViewId avatar_id = avatar->get<room::NetworkView>()->id();
  const room::ViewId bot_id = bot->get<room::NetworkView>()->id();
  const std::string gun = data->hero_data.front().unit_template();
  SceneObject* hero = owner.room->instantiate(gun, {}, Quat::identity(), 0, {avatar_id});
  if (!hero) throw std::runtime_error("cannot make the hero");
  const room::ViewId hero_id = hero->get<room::NetworkView>()->id();
  // Handles, not pointers: a hero or a bot may still be destroyed by a hit the upkeep did not stop.
  const Ref<Player_Control> avatar_c(avatar->get<Player_Control>());
  const Ref<AI_Control> bot_c(bot->get<AI_Control>());
  const Ref<Hero_Control> hero_c(hero->get<Hero_Control>());
  if (!avatar_c || !bot_c || !hero_c) throw std::runtime_error("the templates lack their behaviours");
  bot_c->player_speed = 0;  // the bench moves it

  const std::vector<PathStep> avatar_path = scripted_path({0, 0, 0}, seconds + 1, kStep);
  const std::vector<PathStep> bot_path = scripted_path({60, 0, 0}, seconds + 1, kStep, 9.0);
  const size_t frames = static_cast<size_t>(seconds / kStep);
  std::vector<Vec3> truth_avatar, truth_bot, truth_hero;
  std::vector<std::optional<Vec3>> shown_avatar, shown_bot, shown_hero;
  Result r;
  const auto start = Clock::now();
  for (size_t f = 0; f < frames; ++f) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f * kStep)));
    // Nobody dies in the bench: health is topped up before every frame.
    Player_Control* a = avatar_c.get();
    AI_Control* b = bot_c.get();
    Hero_Control* h = hero_c.get();
    if (!a || !b || !h) throw std::runtime_error("the avatar, the bot or the hero was destroyed");
    a->transform().set_position(avatar_path[f].position);
    a->player_hp = a->player_hpmax;
    b->transform().set_position(bot_path[f].position);
    b->player_hp = 1e9f;
    b->move_tranform = bot_path[f].position;
    h->hero_hp = 1e9f;
    owner.engine.input().set_button("Fire1", avatar_path[f].firing);
    owner.engine.frame();
    observer.engine.frame();
    truth_avatar.push_back(a->transform().position());
    truth_bot.push_back(b->transform().position());
    truth_hero.push_back(h->transform().position());
    shown_avatar.push_back(observer.position(avatar_id));
    shown_bot.push_back(observer.position(bot_id));
    shown_hero.push_back(observer.position(hero_id));
    if (!owner.room->in_room() || !observer.room->in_room()) r.dropped = true;
  }
  const size_t from = static_cast<size_t>(warmup_s / kStep);
  r.avatar = measure(truth_avatar, shown_avatar, from);
  r.bot = measure(truth_bot, shown_bot, from);
  r.hero = measure(truth_hero, shown_hero, from);
  r.network_ms = c.rtt_ms;  // owner's up leg plus the observer's down leg, each RTT/2
  const auto stats = proxy.get().stats();
  const double elapsed = proxy.get().elapsed_s();
  r.up_bps = stats[1].up.delivered_bytes / elapsed;
  r.down_bps = stats[1].down.delivered_bytes / elapsed;
  owner.room->disconnect();
  observer.room->disconnect();
  frames_until(owner, observer, [&] { return !owner.room->connected() && !observer.room->connected(); }, 2);
  return r;
}

// ---- full room: what each client sends and receives --------------------------------------------

constexpr int kPlayers = 8;
constexpr int kBots = 8;
// For avatars and bots alike: 16 fighters with 18 units each make 288 units, 304 networked objects
// together.
constexpr int kUnitsEach = 18;

// Everyone stays alive and firing: each peer tops up what it decides for (ownership moves as bots
// and their units are shot).
void keep_alive(Engine& engine) {
  engine.for_each_behaviour([](Behaviour& b) {
    // Only the peer that owns a fighter tops it up. The test runs every frame, so a change of
    // owner is followed without further bookkeeping.
    if (auto* c = dynamic_cast<Collector*>(&b); c && c->owned_here()) c->player_hp = 1e9f;
    if (auto* h = dynamic_cast<Hero_Control*>(&b)) h->hero_hp = 1e9f;
  });
}

struct Traffic {
  double down_mean = 0, down_max = 0, up_mean = 0, up_max = 0;  // bytes per second per client
  double reported_down = 0;                                     // net_stats' own figure, mean
  size_t copies = 0;                                            // networked objects the first client holds
};

Traffic run_full_room(double seconds, double warmup_s, uint64_t seed) {
  LoopbackRelay relay;
  std::string error;
  netsim::NetsimSettings ns;
  ns.relay_port = relay.port();
  ns.seed = seed;
  ns.ports.resize(kPlayers);
  Serving<netsim::NetsimProxy> proxy(ns);
  if (!proxy.start(error)) throw std::runtime_error(error);
  const std::vector<uint16_t> ports = proxy.get().ports();

  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kPlayers; ++i) clients.push_back(std::make_unique<Client>(ports[size_t(i)], seed + i));
  auto frame_all = [&] {
    for (auto& c : clients) c->engine.frame();
  };
  auto until = [&](const std::function<bool()>& done, double limit) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(limit);
    while (Clock::now() < deadline) {
      frame_all();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  Scr_GameData* data = Scr_GameData::In(clients[0]->engine);
  if (!data || data->hero_data.size() < size_t(kUnitsEach)) throw std::runtime_error("catalogue too small");
  for (int i = 0; i < kPlayers; ++i) {
    Client& c = *clients[size_t(i)];
    c.room->set_nickname("p" + std::to_string(i));
    if (!c.room->connect("eu", data->verRelay)) throw std::runtime_error("cannot start connecting");
    if (!until([&] { return c.room->in_lobby(); }, 20)) throw std::runtime_error("cannot connect");
    if (!(i == 0 ? c.room->create_room({.name = "fullroom"}) : c.room->join_random()))
      throw std::runtime_error("no room asked");
    if (!until([&] { return c.room->in_room(); }, 20)) throw std::runtime_error("cannot join");
  }
  Random place(seed);
  auto around = [&](float r) {
    return Vec3{place.range_float(-r, r), place.range_float(-r, r), 0};
  };
  auto add_units = [&](Client& c, room::ViewId owner) {
    for (int u = 0; u < kUnitsEach; ++u)
      if (!c.room->instantiate(data->hero_data[size_t(u)].unit_template(), {}, Quat::identity(), 0, {owner}))
        throw std::runtime_error("cannot make a unit");
  };
  std::vector<Ref<Player_Control>> avatars;
  std::vector<Vec3> homes;
  for (auto& c : clients) {
    SceneObject* a = c->room->instantiate("Player", around(20), Quat::identity());
    if (!a) throw std::runtime_error("cannot make an avatar");
    avatars.emplace_back(a->get<Player_Control>());
    homes.push_back(a->transform().position());
    add_units(*c, a->get<room::NetworkView>()->id());
    c->engine.input().set_button("Fire1", true);
  }
  for (int b = 0; b < kBots; ++b) {
    SceneObject* bot = clients[0]->room->instantiate_room_object("AI001", around(20), Quat::identity(), 0,
                                                                 {std::string("bot") + std::to_string(b)});
    if (!bot) throw std::runtime_error("cannot make a bot");
    add_units(*clients[0], bot->get<room::NetworkView>()->id());
  }
  const size_t total = static_cast<size_t>(seconds / kStep);
  const size_t warm = static_cast<size_t>(warmup_s / kStep);
  std::vector<netsim::PortStats> at_warm;
  std::vector<double> reported(kPlayers, 0);
  int reported_samples = 0;
  const auto start = Clock::now();
  for (size_t f = 0; f < total; ++f) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f * kStep)));
    // Avatars walk small circles round where they were made, so every sample is new.
    const float a = static_cast<float>(f * kStep);
    for (size_t i = 0; i < avatars.size(); ++i)
      if (Player_Control* p = avatars[i].get())
        p->transform().set_position(homes[i] + Vec3{5 * std::cos(a + i), 5 * std::sin(a + i), 0});
    for (auto& c : clients) keep_alive(c->engine);
    frame_all();
    if (f == warm) at_warm = proxy.get().stats();
    if (f > warm && f % 60 == 0) {
      for (int i = 0; i < kPlayers; ++i) reported[size_t(i)] += clients[size_t(i)]->room->net_stats().bytes_in_per_s;
      ++reported_samples;
    }
  }
  const auto end_stats = proxy.get().stats();
  const double span = (total - warm) * kStep;
  Traffic t;
  for (int i = 0; i < kPlayers; ++i) {
    const double down = (end_stats[size_t(i)].down.delivered_bytes - at_warm[size_t(i)].down.delivered_bytes) / span;
    const double up = (end_stats[size_t(i)].up.delivered_bytes - at_warm[size_t(i)].up.delivered_bytes) / span;
    t.down_mean += down / kPlayers;
    t.up_mean += up / kPlayers;
    t.down_max = std::max(t.down_max, down);
    t.up_max = std::max(t.up_max, up);
    if (reported_samples) t.reported_down += reported[size_t(i)] / reported_samples / kPlayers;
    if (!clients[size_t(i)]->room->in_room()) throw std::runtime_error("a client left the room");
  }
  t.copies = clients[0]->engine.count_with_tag("Player") + clients[0]->engine.count_with_tag(Hero_Control::kTag);
  for (auto& c : clients) c->room->disconnect();
  until([&] { return false; }, 0.5);
  return t;
}

// One table row. The last column is the delay beyond the configured network delay, with its sign:
// 230 ms shown over a 150 ms network prints +80.
void print_row(const char* condition, const char* object, const Smoothness& s, double network_ms) {
  std::printf("| %s | %s | %zu | %zu | %.2f | %.2f | %.0f | %+.0f |\n", condition, object, s.stall_frames, s.teleports,
              s.rms, s.max, s.delay_ms, s.delay_ms - network_ms);
}

}  // namespace
}  // namespace rf::bench

int main(int argc, char** argv) {
  using namespace rf::bench;
  CLI::App app{"ringfire-netcode-bench: smoothness of remote copies through ringfire-netsim", "ringfire-netcode-bench"};
  std::vector<std::string> only;
  double seconds = 60, warmup = 5;
  uint64_t seed = 1;
  bool full_room = false;
  app.add_flag("--full-room", full_room, "instead: bytes per client per second in a full room (8 players and 8 bots, "
                                         "each with 18 units, all firing, LAN)");
  app.add_option("--condition", only, "run only these (lan, 100ms, 150ms, 250ms, outage); default: all");
  app.add_option("--seconds", seconds, "frames of wall time per condition")->check(rf::cli::seconds(3600, true));
  app.add_option("--warmup-s", warmup, "left out of the metrics at the start")->check(rf::cli::seconds(600, false));
  rf::cli::number(app, "seed", seed, "seed of the proxy and the engines", 0, UINT64_MAX);
  rf::cli::add_version_flag(app);
  std::string error;
  switch (rf::cli::parse_command_line(app, argc, argv, error)) {
    case rf::cli::ParseOutcome::Help: std::fputs(app.help().c_str(), stdout); return 0;
    case rf::cli::ParseOutcome::Version: std::puts(rf::cli::version_line(app.get_name()).c_str()); return 0;
    case rf::cli::ParseOutcome::Error: std::fprintf(stderr, "ringfire-netcode-bench: %s\n", error.c_str()); return 2;
    case rf::cli::ParseOutcome::Run: break;
  }
  if (warmup >= seconds) {
    std::fprintf(stderr, "ringfire-netcode-bench: --warmup-s must be shorter than --seconds\n");
    return 2;
  }
  if (full_room) {
    try {
      const Traffic t = run_full_room(seconds, warmup, seed);
      std::printf("full room, %.0f s (first %.0f s left out), %zu fighters and units on a client\n", seconds, warmup, t.copies);
      std::printf("down per client: mean %.0f B/s, max %.0f B/s (net_stats: %.0f B/s)\n", t.down_mean, t.down_max,
                  t.reported_down);
      std::printf("up per client:   mean %.0f B/s, max %.0f B/s\n", t.up_mean, t.up_max);
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ringfire-netcode-bench: full room: %s\n", e.what());
      return 1;
    }
  }
  std::printf("%.0f s per condition (first %.0f s left out), 60 frames/s, seed %llu\n\n", seconds, warmup,
              (unsigned long long)seed);
  std::printf("| condition | object | stall frames | teleports | RMS error | max error | delay ms | added ms |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  int status = 0;
  std::vector<std::string> notes;
  for (const Condition& c : kConditions) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    try {
      const Result r = run_condition(c, seconds, warmup, seed);
      print_row(c.label, "avatar", r.avatar, r.network_ms);
      print_row(c.label, "bot", r.bot, r.network_ms);
      print_row(c.label, "hero ring", r.hero, r.network_ms);
      std::fflush(stdout);
      char buf[256];
      std::snprintf(buf, sizeof buf, "%s: observer's link %.0f B/s up, %.0f B/s down%s", c.label, r.up_bps, r.down_bps,
                    r.dropped ? "; a client LEFT THE ROOM" : "");
      notes.push_back(buf);
      if (r.avatar.missing + r.bot.missing + r.hero.missing > 0) notes.push_back(std::string(c.label) + ": copies missing on some frames");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ringfire-netcode-bench: %s: %s\n", c.name, e.what());
      status = 1;
    }
  }
  std::printf("\n");
  for (const std::string& n : notes) std::printf("%s\n", n.c_str());
  return status;
}
