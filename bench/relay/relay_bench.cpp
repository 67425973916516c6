// ringfire-relay-bench: starts a relay, fills N rooms with C ENet (or WebSocket) clients each, streams a payload from
// every client at a fixed rate for warm-up + window + drain, and writes one JSON result in the format
// the peer harness uses (see the room-bench README), so the two can be listed side by side.
// Loopback only; everything it starts, it stops.
#include <signal.h>
#include <enet/enet.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "bench_options.h"
#include "bench_result.h"
#include "load_fleet.h"
#include "proc_stats.h"
#include "region_rig.h"
#include "relay_child.h"
#include "relay_limits.h"
#include "platform/cli/version_flag.h"

namespace rf::bench {
namespace {

using Clock = std::chrono::steady_clock;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void sleep_until_ns(int64_t t) {
  const int64_t left = t - now_ns();
  if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// SERVER_CPUS and LOADGEN_CPUS, as the peer harness reads them.
struct Pinning {
  std::optional<cpu_set_t> server, loadgen;
};

bool read_pinning(Pinning& out) {
  for (auto [name, slot] : {std::pair{"SERVER_CPUS", &out.server}, std::pair{"LOADGEN_CPUS", &out.loadgen}}) {
    const char* text = std::getenv(name);
    if (!text) continue;
    cpu_set_t set;
    if (!parse_cpu_list(text, set)) {
      std::fprintf(stderr, "bench: %s must be a cpu list such as 2 or 3-14\n", name);
      return false;
    }
    *slot = set;
  }
  return true;
}

std::string default_relay_bin(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto dir = ec ? std::filesystem::path(argv0).parent_path() : self.parent_path();
  return (dir / "ringfire-relay").string();
}

std::vector<std::string> relay_arguments(const BenchOptions& o, uint16_t port, uint16_t metrics, uint32_t peers) {
  // The load comes from one address and needs thousands of peers: raise those limits explicitly.
  std::vector<std::string> args = {"--port", std::to_string(port), "--metrics-port", std::to_string(metrics),
                                   "--max-peers", std::to_string(peers), "--max-peers-per-address",
                                   std::to_string(peers), "--max-rooms", std::to_string(o.rooms + 16), "--quiet",
                                   // a region's hand-overs join many clients within a moment
                                   "--joins-per-second", "100", "--join-burst", "200",
                                   // every load client shares one address: its rates are not a player's
                                   "--connects-per-second-per-address", std::to_string(peers), "--connect-burst-per-address",
                                   std::to_string(peers), "--joins-per-second-per-address", std::to_string(peers),
                                   "--join-burst-per-address", std::to_string(peers), "--max-half-open-per-address",
                                   std::to_string(peers),
                                   // ... and one network: past 64 peers the relay would refuse the rest
                                   "--max-peers-per-network", std::to_string(peers), "--max-half-open-per-network",
                                   std::to_string(peers),
                                   "--messages-per-second-per-address", std::to_string(uint64_t(peers) * 2 * o.hz),
                                   "--message-burst-per-address", std::to_string(uint64_t(peers) * 4 * o.hz)};
  // Each client streams `hz` frames a second; above what a game needs, the rate limit is raised too.
  const relay::RelayLimits defaults;
  if (2 * o.hz > defaults.max_messages_per_second)
    args.insert(args.end(), {"--max-messages-per-second", std::to_string(2 * o.hz), "--message-burst",
                             std::to_string(4 * o.hz)});
  if (o.flush_ms) args.insert(args.end(), {"--flush-interval-ms", std::to_string(*o.flush_ms)});
  if (o.service_us) args.insert(args.end(), {"--service-interval-us", std::to_string(*o.service_us)});
  if (o.ping_ms)
    args.insert(args.end(), {"--ping-interval-ms", std::to_string(*o.ping_ms), "--peer-timeout-ms",
                             std::to_string(std::max<uint32_t>(5000, 2 * *o.ping_ms))});
  args.insert(args.end(), o.relay_args.begin(), o.relay_args.end());
  return args;
}

// The relay's WebSocket listener, its limits raised like the ENet side's: every client is on one address.
std::vector<std::string> ws_arguments(uint16_t port, uint32_t peers) {
  return {"--ws-port", std::to_string(port), "--ws-bind", "127.0.0.1", "--ws-max-connections",
          std::to_string(std::min<uint32_t>(peers, 65535))};
}

// Each WebSocket client is a socket at both ends: a thousand rooms take more descriptors than the
// usual soft limit. The relay inherits the raised limit.
void raise_open_files() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

uint32_t worker_count(const BenchOptions& o, const Pinning& pins) {
  uint32_t n = o.workers;
  if (n == 0) {
    const size_t cpus = pins.loadgen ? cpu_count(*pins.loadgen) : std::max(1u, std::thread::hardware_concurrency() - 2);
    n = static_cast<uint32_t>(std::clamp<size_t>(cpus, 1, 8));
  }
  // One ENet host carries at most 4095 peers.
  n = std::max(n, (o.rooms * o.clients + 4094) / 4095);
  // A node past 4095 peers spreads them over sockets by the sender's address: each load thread is one
  // address, so a region run needs enough of them for an even spread.
  if (o.workers == 0 && o.nodes > 1) n = std::max(n, 16u);
  return std::min(n, o.rooms);
}

// Ends the whole run if anything hangs, taking the relay with it.
void start_watchdog(double seconds, std::atomic<pid_t>& relay_pid) {
  std::thread([seconds, &relay_pid] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::fprintf(stderr, "bench: watchdog fired after %.0f s, stopping\n", seconds);
    if (const pid_t pid = relay_pid.load(); pid > 0) kill(pid, SIGKILL);
    std::_Exit(2);
  }).detach();
}

bool wait_until_up(RelayChild& relay, uint16_t metrics_port) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (scrape_metrics(metrics_port, std::chrono::milliseconds(200)).empty()) {
    if (Clock::now() > deadline || !relay.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

RunWindow window_after_join(const BenchOptions& o) {
  RunWindow w;
  w.t0 = now_ns() + 300'000'000;
  w.start = w.t0 + static_cast<int64_t>(o.warmup_s * 1e9);
  w.end = w.start + static_cast<int64_t>(o.duration_s * 1e9);
  w.drain_end = w.end + static_cast<int64_t>(o.drain_s * 1e9);
  return w;
}

void write_result(const BenchOptions& o, const nlohmann::ordered_json& result) {
  std::cout << result.dump(2) << "\n";
  if (o.out.empty()) return;
  const auto parent = std::filesystem::path(o.out).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(o.out) << result.dump(2) << "\n";
}

void print_summary(const BenchOptions& o, const nlohmann::ordered_json& r) {
  const auto& lat = r["latency_one_way_us"];
  std::fprintf(stderr,
               "bench: %u rooms x %u: delivered %s/s of %s/s expected (ratio %s), p50 %s us, p99 %s us, "
               "relay CPU %s%%, %s us/delivery\n",
               o.rooms, o.clients, r["delivered_per_s"].dump().c_str(), r["expected_deliveries_per_s"].dump().c_str(),
               r["delivery_ratio"].dump().c_str(), lat["p50_us"].dump().c_str(), lat["p99_us"].dump().c_str(),
               r["server"]["cpu_pct"].dump().c_str(), r["server"]["cpu_us_per_delivery"].dump().c_str());
  if (r.contains("machine"))
    std::fprintf(stderr, "bench: this machine: a loopback datagram costs its sender %s us and its reader %s us\n",
                 r["machine"]["loopback_send_us"].dump().c_str(), r["machine"]["loopback_receive_us"].dump().c_str());
}

// On the first server cpu, read from the load cpus: the path every datagram of the run takes.
std::optional<LoopbackProbe> probe_machine(const Pinning& pins) {
  std::optional<cpu_set_t> first;
  if (pins.server) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &*pins.server)) continue;
      first.emplace();
      CPU_ZERO(&*first);
      CPU_SET(cpu, &*first);
      break;
    }
  }
  return probe_loopback(first ? &*first : nullptr, pins.loadgen ? &*pins.loadgen : nullptr);
}

// A relay being measured: its process and its metrics page.
struct Target {
  pid_t pid;
  uint16_t metrics_port;
};

// Join, then measure the window: the fleet streams while every relay is sampled at both edges.
// With several entries the clients enter a region through them (see WorkerPlan::entries).
void measure(const BenchOptions& o, const std::vector<Target>& relays, const std::vector<room::Endpoint>& entries,
             const Pinning& pins, RunMeasure& m, uint16_t redis_port = 0) {
  m.probe = probe_machine(pins);
  WorkerPlan plan;
  plan.clients_per_room = o.clients;
  plan.hz = o.hz;
  plan.payload_bytes = o.bytes;
  plan.relay = entries.front();
  if (entries.size() > 1) plan.entries = entries;
  plan.seed = 1000;
  plan.transport = o.transport;
  if (o.ping_ms) plan.ping_interval_ms = *o.ping_ms;
  LoadFleet fleet(plan, o.rooms, worker_count(o, pins));
  m.workers = fleet.size();
  const auto t_join = Clock::now();
  fleet.join(std::chrono::milliseconds(30000 + 20 * o.rooms * o.clients));
  const WorkerReport joined = fleet.total();
  std::fprintf(stderr, "bench: %llu clients in %u rooms joined in %lld ms (%llu room join errors)\n",
               static_cast<unsigned long long>(joined.clients), o.rooms,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t_join).count()),
               static_cast<unsigned long long>(joined.join_errors));
  const RunWindow window = window_after_join(o);
  fleet.release(window);
  sleep_until_ns(window.start);
  auto sample_all = [&](WindowSample& first, std::vector<WindowSample>& more, CpuTimes& redis_cpu) {
    first = take_sample(relays[0].pid, relays[0].metrics_port);
    for (size_t i = 1; i < relays.size(); ++i) more.push_back(take_sample(relays[i].pid, relays[i].metrics_port));
    if (m.redis_pid > 0) redis_cpu = process_cpu(m.redis_pid).value_or(CpuTimes{});
  };
  const double commands_before = redis_port ? redis_commands_processed(redis_port) : 0;
  sample_all(m.start, m.more_start, m.redis_start);
  sleep_until_ns(window.end);
  sample_all(m.end, m.more_end, m.redis_end);
  if (redis_port) m.redis_commands = redis_commands_processed(redis_port) - commands_before;
  fleet.finish();
  m.relay_rss_mb = peak_rss_mb(relays[0].pid);
  m.total = fleet.total();
}

// --nodes N: a local redis-server and N relays, one per SERVER_CPUS cpu.
int run_region(const BenchOptions& o, const std::string& relay_bin, const Pinning& pins, std::atomic<pid_t>& watched) {
  const char* cpus_text = std::getenv("SERVER_CPUS");
  const std::vector<int> cpus = cpus_text ? cpu_list(cpus_text) : std::vector<int>{};
  if (cpus_text && cpus.size() < o.nodes) {
    std::fprintf(stderr, "bench: SERVER_CPUS lists %zu cpus for %u nodes\n", cpus.size(), o.nodes);
    return 2;
  }
  // Room for twice a node's share: creates and random joins need not spread evenly.
  const uint32_t per_node_peers = o.rooms * o.clients / o.nodes * 2 + 64;
  RunMeasure m;
  RegionRig rig;
  std::string error;
  const bool up = rig.start(
      o.nodes, relay_bin, o.redis_bin, cpus, o.relay_log,
      [&](uint16_t port, uint16_t metrics) {
        m.relay_args = relay_arguments(o, port, metrics, per_node_peers);
        return m.relay_args;
      },
      error);
  if (!rig.nodes().empty() && rig.nodes()[0].process) watched = rig.nodes()[0].process->pid();
  if (!up) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return 1;
  }
  std::vector<Target> relays;
  std::vector<room::Endpoint> entries;
  for (RigNode& node : rig.nodes()) {
    relays.push_back({node.process->pid(), node.metrics_port});
    entries.push_back({"127.0.0.1", node.port});
  }
  m.redis_pid = rig.redis_pid();
  measure(o, relays, entries, pins, m, rig.redis_port());
  rig.stop();
  watched = 0;
  const nlohmann::ordered_json result = build_result(o, m);
  write_result(o, result);
  print_summary(o, result);
  if (result.contains("region")) std::fprintf(stderr, "bench: region %s\n", result["region"].dump().c_str());
  return 0;
}

int run(const BenchOptions& o, const char* argv0) {
  Pinning pins;
  if (!read_pinning(pins)) return 2;
  // Before any thread starts, so that every load thread inherits it.
  if (pins.loadgen) sched_setaffinity(0, sizeof(cpu_set_t), &*pins.loadgen);
  raise_open_files();
  std::atomic<pid_t> relay_pid{0};
  start_watchdog(120 + o.warmup_s + o.duration_s + o.drain_s + o.rooms * 0.05, relay_pid);

  const std::string relay_bin = o.relay_bin.empty() ? default_relay_bin(argv0) : o.relay_bin;
  if (o.nodes > 1) return run_region(o, relay_bin, pins, relay_pid);
  const uint16_t port = free_loopback_port(SOCK_DGRAM), metrics_port = free_loopback_port(SOCK_STREAM);
  RunMeasure m;
  m.relay_args = relay_arguments(o, port, metrics_port, o.rooms * o.clients + 16);
  // Over WebSocket the clients meet the relay on its stream port; the ENet port stays open beside it.
  const bool ws = o.transport == LoadTransport::WebSocket;
  const uint16_t client_port = ws ? free_loopback_port(SOCK_STREAM) : port;
  if (ws) {
    const std::vector<std::string> more = ws_arguments(client_port, o.rooms * o.clients + 16);
    m.relay_args.insert(m.relay_args.end() - std::ptrdiff_t(o.relay_args.size()), more.begin(), more.end());
  }
  RelayChild relay;
  std::string error;
  if (!relay.start(relay_bin, m.relay_args,
                   pins.server ? &*pins.server : nullptr, o.relay_log, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return 1;
  }
  relay_pid = relay.pid();
  if (!wait_until_up(relay, metrics_port)) {
    std::fprintf(stderr, "bench: the relay did not come up\n");
    return 1;
  }
  measure(o, {{relay.pid(), metrics_port}}, {{"127.0.0.1", client_port}}, pins, m);
  relay.stop();
  relay_pid = 0;
  const nlohmann::ordered_json result = build_result(o, m);
  write_result(o, result);
  print_summary(o, result);
  return 0;
}

}  // namespace
}  // namespace rf::bench

int main(int argc, char** argv) {
  rf::bench::BenchOptions options;
  std::string error;
  switch (rf::bench::parse_bench_options(argc, argv, options, error)) {
    case rf::bench::ParseResult::Help: std::fputs(rf::bench::bench_help_text().c_str(), stdout); return 0;
    case rf::bench::ParseResult::Version: std::puts(rf::cli::version_line("ringfire-relay-bench").c_str()); return 0;
    case rf::bench::ParseResult::Error: std::fprintf(stderr, "ringfire-relay-bench: %s\n", error.c_str()); return 2;
    case rf::bench::ParseResult::Run: break;
  }
  if (enet_initialize() != 0) {
    std::fprintf(stderr, "ringfire-relay-bench: ENet failed to initialise\n");
    return 1;
  }
  return rf::bench::run(options, argv[0]);
}
