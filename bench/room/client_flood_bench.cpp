// ringfire-client-flood-bench: what a relay that floods its client does to the client's frames.
//
// In one process: a hostile relay on 127.0.0.1 (hostile_relay.h) and the game's client on the real
// content (headless, an empty scene), connected and in the relay's room. Once in, the relay streams
// one kind of message at a steady rate; the client runs frames back to back until the relay has sent
// them all and the client has taken them in, or the connection ends, or the time is up. Printed: the
// frames' wall time (median, 99th percentile, max), the most objects and players the client held, the
// process's peak resident memory, and how the connection ended.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_setup.h"
#include "bench/room/hostile_relay.h"
#include "platform/cli/cli_checks.h"
#include "platform/engine/engine.h"
#include "platform/room/room_client.h"
#include "platform/room/session.h"

namespace rf::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Peak resident set of this process, in MiB (VmHWM).
double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

int run(const std::string& flood, uint64_t count, uint32_t rate, const std::string& template_name, double seconds,
        uint16_t serve_port) {
  HostileRelay::Plan plan;
  if (flood == "instantiated") plan.flood = HostileRelay::Flood::Instantiated;
  else if (flood == "players") plan.flood = HostileRelay::Flood::PlayerJoined;
  else if (flood == "properties") plan.flood = HostileRelay::Flood::PropertyChanged;
  else plan.flood = HostileRelay::Flood::RemoteCalls;
  plan.template_name = template_name;
  plan.per_second = rate;
  plan.total = count;
  plan.seconds = seconds + 10;
  plan.port = serve_port;
  plan.from_lobby = serve_port != 0;
  HostileRelay relay(plan);
  if (!relay.started()) {
    std::fprintf(stderr, "the hostile relay did not start\n");
    return 1;
  }
  if (serve_port != 0) {
    // Only the relay, for a game started by hand (--relay 127.0.0.1:PORT); it floods from the lobby on.
    std::printf("hostile relay on 127.0.0.1:%u for %.0f s\n", relay.port(), seconds);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return 0;
  }

  EngineConfig config;
  config.content_root = RINGFIRE_SOURCE_CONTENT;
  Engine engine(config);
  std::string error;
  if (!app::set_up_game(engine, {.relay = "127.0.0.1:" + std::to_string(relay.port())}, error)) {
    std::fprintf(stderr, "set-up: %s\n", error.c_str());
    return 1;
  }
  engine.content().put_scene("bench_flood", nlohmann::json::parse(R"({"objects": []})"));
  room::RoomClient* rc = engine.module<room::RoomClient>();
  if (!engine.load_scene_now("bench_flood") || !rc->connect("asia", "bench-1")) {
    std::fprintf(stderr, "set-up: the bench scene or the connection could not start\n");
    return 1;
  }
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  bool asked = false;
  while (Clock::now() < deadline && !asked) {
    engine.frame();
    if (rc->in_lobby()) asked = rc->join_random();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Measured from the room request on: the flood may end the connection in the frame that enters the room.
  if (!asked) {
    std::fprintf(stderr, "never in the relay's lobby (state %s)\n", std::string(rc->state_name()).c_str());
    return 1;
  }

  const size_t objects_before = engine.object_count();
  std::vector<double> frame_ms;
  size_t most_objects = 0, most_players = 0;
  const auto started = Clock::now();
  double ended_at = -1;
  while (Clock::now() < deadline) {
    const auto t0 = Clock::now();
    engine.frame();
    frame_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    most_objects = std::max(most_objects, engine.object_count() - std::min(engine.object_count(), objects_before));
    most_players = std::max(most_players, rc->session().players().size());
    if (!rc->connected()) {
      ended_at = std::chrono::duration<double>(Clock::now() - started).count();
      break;
    }
    const bool all_sent = count != 0 && relay.sent() >= count;
    if (all_sent && !rc->session().has_events()) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::printf("flood %s: %llu sent at %u/s, template %s\n", flood.c_str(),
              static_cast<unsigned long long>(relay.sent()), rate, template_name.c_str());
  std::printf("frames %zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", frame_ms.size(), percentile(frame_ms, 0.5),
              percentile(frame_ms, 0.99), frame_ms.empty() ? 0.0 : *std::max_element(frame_ms.begin(), frame_ms.end()));
  std::printf("held at most: %zu objects, %zu players; peak RSS %.1f MiB\n", most_objects, most_players,
              peak_rss_mib());
  if (ended_at >= 0)
    std::printf("connection ended after %.2f s, in a frame of %.2f ms: %s (%s)\n", ended_at, frame_ms.back(),
                std::string(room::disconnect_cause_name(rc->last_disconnect_cause())).c_str(),
                rc->last_disconnect_reason().c_str());
  else
    std::printf("connection still up\n");
  return 0;
}

}  // namespace
}  // namespace rf::bench

int main(int argc, char** argv) {
  CLI::App app{"ringfire-client-flood-bench: a hostile relay floods the game's client (loopback only)",
               "ringfire-client-flood-bench"};
  std::string flood = "instantiated", template_name = "Player";
  uint64_t count = 10000;
  uint32_t rate = 20000;
  double seconds = 60;
  uint16_t serve_port = 0;
  app.add_option("--flood", flood, "instantiated, players, properties or calls")
      ->check(CLI::IsMember({"instantiated", "players", "properties", "calls"}));
  app.add_option("--count", count, "messages the relay sends (0: until the connection ends)");
  app.add_option("--rate", rate, "messages per second")->check(CLI::Range(1u, 10'000'000u));
  app.add_option("--template", template_name, "the template the instantiated flood makes");
  app.add_option("--seconds", seconds, "the run ends by then")->check(rf::cli::seconds(3600, false));
  app.add_option("--serve", serve_port, "only serve the hostile relay on 127.0.0.1:PORT (flooding from the lobby on)")
      ->check(CLI::Range(1, 65535));
  CLI11_PARSE(app, argc, argv);
  return rf::bench::run(flood, count, rate, template_name, seconds, serve_port);
}
