// ringfire-relay-bench: starts a relay, fills N rooms with C ENet clients each, streams a payload from
// every client at a fixed rate for warm-up + window + drain, and writes one JSON result in the format
// the peer harness uses (see the room-bench README), so the two can be listed side by side.
// Loopback only; everything it starts, it stops.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench_options.h"
#include "load_worker.h"
#include "proc_stats.h"
#include "relay_child.h"

namespace rf::bench {
namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void sleep_until_ns(int64_t t) {
  const int64_t left = t - now_ns();
  if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

double self_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string utc_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

double round_to(double v, int digits) {
  const double f = std::pow(10.0, digits);
  return std::round(v * f) / f;
}

json or_null(std::optional<double> v) { return v ? json(*v) : json(nullptr); }

// What is sampled at both edges of the measured window.
struct Sample {
  int64_t t_ns = 0;
  CpuTimes relay_cpu;
  LoopbackCounters lo;
  std::map<std::string, double> metrics;
  double self_cpu_s = 0;
};

Sample sample(pid_t relay, uint16_t metrics_port) {
  Sample s;
  s.t_ns = now_ns();
  s.relay_cpu = process_cpu(relay).value_or(CpuTimes{});
  s.lo = loopback_counters().value_or(LoopbackCounters{});
  s.self_cpu_s = self_cpu_seconds();
  // The relay's own counters; if it is too busy to answer in time they are simply left out.
  s.metrics = scrape_metrics(metrics_port, std::chrono::milliseconds(1500));
  return s;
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
                                   std::to_string(peers), "--max-rooms", std::to_string(o.rooms + 16),
                                   "--flush-interval-ms", std::to_string(o.flush_ms), "--service-interval-us",
                                   std::to_string(o.service_us), "--quiet"};
  args.insert(args.end(), o.relay_args.begin(), o.relay_args.end());
  return args;
}

uint32_t worker_count(const BenchOptions& o, const cpu_set_t* loadgen) {
  uint32_t n = o.workers;
  if (n == 0) {
    const size_t cpus = loadgen ? cpu_count(*loadgen) : std::max(1u, std::thread::hardware_concurrency() - 2);
    n = static_cast<uint32_t>(std::clamp<size_t>(cpus, 1, 8));
  }
  return std::min(n, o.rooms);
}

struct Run {
  WorkerReport total;
  uint32_t workers = 0;
  Sample start, end;
  std::optional<double> relay_rss_mb;
};

json build_result(const BenchOptions& o, const Run& r, const std::vector<std::string>& relay_args) {
  const double dur = o.duration_s;
  const WorkerReport& t = r.total;
  const double wall_s = double(r.end.t_ns - r.start.t_ns) / 1e9;
  const double relay_user = r.end.relay_cpu.user_s - r.start.relay_cpu.user_s;
  const double relay_sys = r.end.relay_cpu.sys_s - r.start.relay_cpu.sys_s;
  const double delivered_per_s = double(t.delivered_in_window) / dur;

  json latency = {{"n", t.latency.count()},
                  {"mean_us", t.latency.count() ? json(round_to(t.latency.mean_us(), 1)) : json(nullptr)},
                  {"p50_us", or_null(t.latency.percentile_us(0.50))},
                  {"p90_us", or_null(t.latency.percentile_us(0.90))},
                  {"p99_us", or_null(t.latency.percentile_us(0.99))},
                  {"p999_us", or_null(t.latency.percentile_us(0.999))},
                  {"max_us", t.latency.count() ? json(round_to(t.latency.max_us(), 1)) : json(nullptr)}};

  json own = nullptr;
  const auto& m0 = r.start.metrics;
  const auto& m1 = r.end.metrics;
  auto delta = [&](const char* name) { return m1.count(name) && m0.count(name) ? m1.at(name) - m0.at(name) : 0.0; };
  if (!m0.empty() && !m1.empty()) {
    const double own_cpu_s = delta("ringfire_relay_cpu_seconds_total");
    const double fanned = delta("ringfire_relay_messages_out_total");
    own = {{"wall_s", round_to(wall_s, 3)},
           {"cpu_pct", round_to(100 * own_cpu_s / wall_s, 1)},
           {"relayed_in_per_s", std::round(delta("ringfire_relay_messages_in_total") / wall_s)},
           {"fanned_out_per_s", std::round(fanned / wall_s)},
           {"packets_in_per_s", std::round(delta("ringfire_relay_packets_in_total") / wall_s)},
           {"packets_out_per_s", std::round(delta("ringfire_relay_packets_out_total") / wall_s)},
           {"cpu_us_per_fanned_message", fanned > 0 ? json(round_to(own_cpu_s * 1e6 / fanned, 3)) : json(nullptr)},
           {"dropped_in_window",
            delta("ringfire_relay_dropped_total{reason=\"oversized\"}") +
                delta("ringfire_relay_dropped_total{reason=\"malformed\"}") +
                delta("ringfire_relay_dropped_total{reason=\"rate\"}") +
                delta("ringfire_relay_dropped_total{reason=\"refused\"}")}};
  }
  const double lag_p99 = t.send_lag.percentile_us(0.99).value_or(0) / 1000.0;
  const double lag_max = t.send_lag.max_us() / 1000.0;
  const char* server_cpus = std::getenv("SERVER_CPUS");
  const char* loadgen_cpus = std::getenv("LOADGEN_CPUS");

  json result;
  result["system"] = "ringfire-relay-" RINGFIRE_VERSION;
  result["transport"] = "enet/udp";
  result["server_cpus"] = server_cpus ? json(server_cpus) : json(nullptr);
  result["loadgen_cpus"] = loadgen_cpus ? json(loadgen_cpus) : json(nullptr);
  result["host_cpus"] = std::thread::hardware_concurrency();
  result["cpu_model"] = cpu_model();
  result["when"] = utc_now();
  result["workload"] = {{"rooms", o.rooms},          {"clients_per_room", o.clients}, {"send_hz", o.hz},
                        {"payload_bytes", o.bytes},  {"echo_to_sender", false},       {"warmup_s", o.warmup_s},
                        {"duration_s", o.duration_s}, {"drain_s", o.drain_s},         {"load_workers", r.workers}};
  result["clients_joined"] = t.clients;
  result["room_join_errors"] = t.join_errors;
  result["sent_per_s"] = std::round(double(t.sent_in_window) / dur);
  result["expected_deliveries_per_s"] = std::round(double(t.expected_in_window) / dur);
  result["delivered_per_s"] = std::round(delivered_per_s);
  result["received_in_window_per_s"] = std::round(double(t.received_during_window) / dur);
  result["delivery_ratio"] =
      t.expected_in_window ? json(round_to(double(t.delivered_in_window) / double(t.expected_in_window), 5)) : json(nullptr);
  result["late_after_drain"] = t.delivered_late;
  result["disconnects"] = t.disconnects;
  result["latency_one_way_us"] = latency;
  result["server"] = {
      {"cpu_pct", round_to(100 * (relay_user + relay_sys) / wall_s, 1)},
      {"cpu_user_pct", round_to(100 * relay_user / wall_s, 1)},
      {"cpu_sys_pct", round_to(100 * relay_sys / wall_s, 1)},
      {"rss_peak_mb", or_null(r.relay_rss_mb ? std::optional<double>(round_to(*r.relay_rss_mb, 1)) : std::nullopt)},
      {"cpu_us_per_delivery",
       delivered_per_s > 0 ? json(round_to((relay_user + relay_sys) * 1e6 / (delivered_per_s * wall_s), 3))
                           : json(nullptr)},
      {"own_report", own}};
  result["loadgen"] = {{"cpu_pct_total", round_to(100 * (r.end.self_cpu_s - r.start.self_cpu_s) / wall_s, 1)},
                       {"worst_event_loop_p99_ms", round_to(lag_p99, 2)},
                       {"worst_event_loop_max_ms", round_to(lag_max, 2)}};
  result["loopback"] = {{"pkts_per_s", std::round(double(r.end.lo.rx_packets - r.start.lo.rx_packets) / wall_s)},
                        {"bytes_per_s", std::round(double(r.end.lo.rx_bytes - r.start.lo.rx_bytes) / wall_s)}};
  result["relay_args"] = relay_args;
  return result;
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

int run(const BenchOptions& o, const char* argv0) {
  cpu_set_t server_set, loadgen_set;
  const char* server_env = std::getenv("SERVER_CPUS");
  const char* loadgen_env = std::getenv("LOADGEN_CPUS");
  if ((server_env && !parse_cpu_list(server_env, server_set)) || (loadgen_env && !parse_cpu_list(loadgen_env, loadgen_set))) {
    std::fprintf(stderr, "bench: SERVER_CPUS / LOADGEN_CPUS must be cpu lists such as 2 or 3-14\n");
    return 2;
  }
  // Before any thread starts, so that every load thread inherits it.
  if (loadgen_env) sched_setaffinity(0, sizeof loadgen_set, &loadgen_set);

  std::atomic<pid_t> relay_pid{0};
  start_watchdog(120 + o.warmup_s + o.duration_s + o.drain_s + o.rooms * 0.05, relay_pid);

  const uint32_t clients = o.rooms * o.clients;
  const uint16_t port = free_loopback_port(SOCK_DGRAM), metrics_port = free_loopback_port(SOCK_STREAM);
  const auto relay_args = relay_arguments(o, port, metrics_port, std::min<uint32_t>(4095, clients + 16));
  RelayChild relay;
  std::string error;
  if (!relay.start(o.relay_bin.empty() ? default_relay_bin(argv0) : o.relay_bin, relay_args,
                   server_env ? &server_set : nullptr, o.relay_log, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return 1;
  }
  relay_pid = relay.pid();
  const auto up_deadline = Clock::now() + std::chrono::seconds(10);
  while (scrape_metrics(metrics_port, std::chrono::milliseconds(200)).empty()) {
    if (Clock::now() > up_deadline || !relay.running()) {
      std::fprintf(stderr, "bench: the relay did not come up\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Rooms are dealt round-robin to the load threads.
  Run r;
  r.workers = worker_count(o, loadgen_env ? &loadgen_set : nullptr);
  std::vector<WorkerPlan> plans(r.workers);
  for (uint32_t room = 0; room < o.rooms; ++room) plans[room % r.workers].rooms.push_back(room);
  std::vector<std::unique_ptr<LoadWorker>> workers;
  std::vector<std::promise<void>> joined(r.workers);
  std::promise<RunWindow> go;
  std::shared_future<RunWindow> window = go.get_future().share();
  std::vector<std::thread> threads;
  const auto join_timeout = std::chrono::milliseconds(30000 + 20 * clients);
  for (uint32_t w = 0; w < r.workers; ++w) {
    WorkerPlan& p = plans[w];
    p.clients_per_room = o.clients;
    p.hz = o.hz;
    p.payload_bytes = o.bytes;
    p.relay = {"127.0.0.1", port};
    p.seed = 1000 + w;
    workers.push_back(std::make_unique<LoadWorker>(p));
    threads.emplace_back([&, w] {
      workers[w]->join(join_timeout);
      joined[w].set_value();
      workers[w]->run(window.get());
    });
  }
  const auto t_join = Clock::now();
  for (auto& j : joined) j.get_future().wait();
  uint64_t clients_joined = 0, join_errors = 0;
  for (const auto& w : workers) clients_joined += w->report().clients, join_errors += w->report().join_errors;
  std::fprintf(stderr, "bench: %llu clients in %u rooms joined in %lld ms (%llu room join errors)\n",
               static_cast<unsigned long long>(clients_joined), o.rooms,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t_join).count()),
               static_cast<unsigned long long>(join_errors));

  RunWindow win;
  win.t0 = now_ns() + 300'000'000;
  win.start = win.t0 + static_cast<int64_t>(o.warmup_s * 1e9);
  win.end = win.start + static_cast<int64_t>(o.duration_s * 1e9);
  win.drain_end = win.end + static_cast<int64_t>(o.drain_s * 1e9);
  go.set_value(win);
  sleep_until_ns(win.start);
  r.start = sample(relay.pid(), metrics_port);
  sleep_until_ns(win.end);
  r.end = sample(relay.pid(), metrics_port);
  for (auto& t : threads) t.join();
  r.relay_rss_mb = peak_rss_mb(relay.pid());
  for (const auto& w : workers) {
    const WorkerReport& x = w->report();
    r.total.clients += x.clients;
    r.total.join_errors += x.join_errors;
    r.total.sent_in_window += x.sent_in_window;
    r.total.expected_in_window += x.expected_in_window;
    r.total.delivered_in_window += x.delivered_in_window;
    r.total.delivered_late += x.delivered_late;
    r.total.received_during_window += x.received_during_window;
    r.total.disconnects += x.disconnects;
    r.total.latency.merge(x.latency);
    r.total.send_lag.merge(x.send_lag);
  }
  workers.clear();
  relay.stop();
  relay_pid = 0;

  const json result = build_result(o, r, relay_args);
  std::cout << result.dump(2) << "\n";
  if (!o.out.empty()) {
    const auto parent = std::filesystem::path(o.out).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream(o.out) << result.dump(2) << "\n";
  }
  const auto& lat = result["latency_one_way_us"];
  std::fprintf(stderr, "bench: %u rooms x %u: delivered %s/s of %s/s expected, p50 %s us, p99 %s us, relay CPU %s%%, %s us/delivery\n",
               o.rooms, o.clients, result["delivered_per_s"].dump().c_str(),
               result["expected_deliveries_per_s"].dump().c_str(), lat["p50_us"].dump().c_str(),
               lat["p99_us"].dump().c_str(), result["server"]["cpu_pct"].dump().c_str(),
               result["server"]["cpu_us_per_delivery"].dump().c_str());
  return 0;
}

}  // namespace
}  // namespace rf::bench

int main(int argc, char** argv) {
  rf::bench::BenchOptions options;
  std::string error;
  switch (rf::bench::parse_bench_options(argc, argv, options, error)) {
    case rf::bench::ParseResult::Help: std::fputs(rf::bench::bench_help_text().c_str(), stdout); return 0;
    case rf::bench::ParseResult::Error: std::fprintf(stderr, "ringfire-relay-bench: %s\n", error.c_str()); return 2;
    case rf::bench::ParseResult::Run: break;
  }
  if (enet_initialize() != 0) {
    std::fprintf(stderr, "ringfire-relay-bench: ENet failed to initialise\n");
    return 1;
  }
  return rf::bench::run(options, argv[0]);
}
