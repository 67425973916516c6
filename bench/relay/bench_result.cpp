#include "bench_result.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "relay_child.h"
#include "ringfire/version.h"

namespace rf::bench {
namespace {

using json = nlohmann::ordered_json;

// A steady clock, so a change of the system time during the run cannot bend the window's length.
int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// RUSAGE_SELF covers all threads of this process, so the load threads are included whichever
// thread calls this.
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

// Scales, rounds and scales back: round_to(12.345, 1) goes through 123.45 and 123 to 12.3.
double round_to(double v, int digits) {
  const double f = std::pow(10.0, digits);
  return std::round(v * f) / f;
}

json or_null(std::optional<double> v) { return v ? json(*v) : json(nullptr); }

// An empty histogram reports its count as 0 and its other figures as null, since a latency of 0
// would read as a perfect result.
json latency_json(const LatencyHistogram& h) {
  return {{"n", h.count()},
          {"mean_us", h.count() ? json(round_to(h.mean_us(), 1)) : json(nullptr)},
          {"p50_us", or_null(h.percentile_us(0.50))},
          {"p90_us", or_null(h.percentile_us(0.90))},
          {"p99_us", or_null(h.percentile_us(0.99))},
          {"p999_us", or_null(h.percentile_us(0.999))},
          {"max_us", h.count() ? json(round_to(h.max_us(), 1)) : json(nullptr)}};
}

// The relay's own counters over the window, from its metrics page.
json own_report_json(const WindowSample& a, const WindowSample& b, double wall_s) {
  if (a.relay_metrics.empty() || b.relay_metrics.empty()) return nullptr;
  auto delta = [&](const std::string& name) {
    const auto x = a.relay_metrics.find(name), y = b.relay_metrics.find(name);
    return x != a.relay_metrics.end() && y != b.relay_metrics.end() ? y->second - x->second : 0.0;
  };
  auto per_s = [&](const std::string& name) { return std::round(delta(name) / wall_s); };
  const double cpu_s = delta("process_cpu_seconds_total");
  const double fanned = delta("ringfire_relay_messages_out_total");
  double dropped = 0;
  for (const char* reason : {"oversized", "malformed", "rate", "refused"})
    dropped += delta(std::string("ringfire_relay_dropped_total{reason=\"") + reason + "\"}");
  return {{"wall_s", round_to(wall_s, 3)},
          {"cpu_pct", round_to(100 * cpu_s / wall_s, 1)},
          {"relayed_in_per_s", per_s("ringfire_relay_messages_in_total")},
          {"fanned_out_per_s", std::round(fanned / wall_s)},
          {"packets_in_per_s", per_s("ringfire_relay_packets_in_total")},
          {"packets_out_per_s", per_s("ringfire_relay_packets_out_total")},
          {"loop_turns_per_s", per_s("ringfire_relay_loop_turns_total")},
          {"service_calls_per_s", per_s("ringfire_relay_service_calls_total")},
          {"cpu_us_per_fanned_message", fanned > 0 ? json(round_to(cpu_s * 1e6 / fanned, 3)) : json(nullptr)},
          {"dropped_in_window", dropped}};
}

json server_json(const RunMeasure& r, double wall_s, double delivered) {
  // The CPU times are running totals, so only end minus start belongs to the window. With 12 s
  // user and 6 s system over 20 s, cpu_pct is 90; several nodes or threads can take it past 100.
  double user = r.end.relay_cpu.user_s - r.start.relay_cpu.user_s;
  double sys = r.end.relay_cpu.sys_s - r.start.relay_cpu.sys_s;
  // A region: every node's CPU together (the directory's is reported on its own).
  for (size_t i = 0; i < r.more_start.size() && i < r.more_end.size(); ++i) {
    user += r.more_end[i].relay_cpu.user_s - r.more_start[i].relay_cpu.user_s;
    sys += r.more_end[i].relay_cpu.sys_s - r.more_start[i].relay_cpu.sys_s;
  }
  return {{"cpu_pct", round_to(100 * (user + sys) / wall_s, 1)},
          {"cpu_user_pct", round_to(100 * user / wall_s, 1)},
          {"cpu_sys_pct", round_to(100 * sys / wall_s, 1)},
          {"rss_peak_mb", r.relay_rss_mb ? json(round_to(*r.relay_rss_mb, 1)) : json(nullptr)},
          {"cpu_us_per_delivery", delivered > 0 ? json(round_to((user + sys) * 1e6 / delivered, 3)) : json(nullptr)},
          {"own_report", own_report_json(r.start, r.end, wall_s)}};
}

// For values that are read as they stand at one moment, not as a difference; 0 when the sample
// lacks the name.
double gauge(const WindowSample& s, const char* name) {
  const auto it = s.relay_metrics.find(name);
  return it == s.relay_metrics.end() ? 0 : it->second;
}

json region_json(const BenchOptions& o, const RunMeasure& r, double wall_s) {
  const WorkerReport& t = r.total;
  json nodes = json::array();
  // Node 0 lives in start and end, the others in the more_ vectors. Pointers put them in one list
  // without copying the metric maps; they stay valid because r outlives this call.
  std::vector<const WindowSample*> starts{&r.start}, ends{&r.end};
  for (size_t i = 0; i < r.more_start.size() && i < r.more_end.size(); ++i) {
    starts.push_back(&r.more_start[i]);
    ends.push_back(&r.more_end[i]);
  }
  // Both lists grew in pairs, so one index names the same node in each and per_node keeps the node
  // order.
  for (size_t i = 0; i < starts.size(); ++i) {
    const double cpu = ends[i]->relay_cpu.user_s + ends[i]->relay_cpu.sys_s - starts[i]->relay_cpu.user_s -
                       starts[i]->relay_cpu.sys_s;
    nodes.push_back({{"cpu_pct", round_to(100 * cpu / wall_s, 1)},
                     {"rooms", gauge(*ends[i], "ringfire_relay_rooms")},
                     {"peers", gauge(*ends[i], "ringfire_relay_peers")}});
  }
  // The directory's CPU is kept apart from the nodes' so that its cost shows separately.
  const double redis_cpu = r.redis_end.user_s + r.redis_end.sys_s - r.redis_start.user_s - r.redis_start.sys_s;
  const double clients = double(t.clients);
  // The histograms hold microseconds and the join figures are in milliseconds, hence the division
  // by 1000. Unlike latency_json, these show 0 when no random join was recorded.
  return {{"nodes", o.nodes},
          {"per_node", nodes},
          {"hand_overs", t.hand_overs},
          {"hand_over_share", clients > 0 ? json(round_to(double(t.hand_overs) / clients, 4)) : json(nullptr)},
          {"random_joins", t.random_joins},
          {"random_join_retries", t.join_retries},
          {"random_join_ms", {{"p50", round_to(t.join_latency.percentile_us(0.5).value_or(0) / 1000, 2)},
                              {"p99", round_to(t.join_latency.percentile_us(0.99).value_or(0) / 1000, 2)},
                              {"max", round_to(t.join_latency.max_us() / 1000, 2)}}},
          {"directory_cpu_pct", round_to(100 * redis_cpu / wall_s, 2)},
          {"directory_commands_per_s", std::round(r.redis_commands / wall_s)}};
}

// An unset variable gives null, which differs from one that is set but empty.
json env_or_null(const char* name) {
  const char* v = std::getenv(name);
  return v ? json(v) : json(nullptr);
}

}  // namespace

// The clock and the CPU counters are read before the metrics page, because the scrape may wait up
// to 1.5 s and would otherwise shift them. A reading that fails is stored as zeros, so the sample
// always has its full shape.
WindowSample take_sample(pid_t relay, uint16_t metrics_port) {
  WindowSample s;
  s.t_ns = now_ns();
  s.relay_cpu = process_cpu(relay).value_or(CpuTimes{});
  s.loopback = loopback_counters().value_or(LoopbackCounters{});
  s.loadgen_cpu_s = self_cpu_seconds();
  // A relay too busy to answer in time is simply left out of the result's own_report.
  s.relay_metrics = scrape_metrics(metrics_port, std::chrono::milliseconds(1500));
  return s;
}

json build_result(const BenchOptions& o, const RunMeasure& r) {
  const WorkerReport& t = r.total;
  const double dur = o.duration_s;
  const double wall_s = double(r.end.t_ns - r.start.t_ns) / 1e9;
  auto per_s = [&](uint64_t n) { return std::round(double(n) / dur); };
  json result;
  result["system"] = "ringfire-relay-" RINGFIRE_VERSION;
  result["transport"] = o.transport == LoadTransport::WebSocket ? "websocket/tcp" : "enet/udp";
  result["server_cpus"] = env_or_null("SERVER_CPUS");
  result["loadgen_cpus"] = env_or_null("LOADGEN_CPUS");
  result["host_cpus"] = std::thread::hardware_concurrency();
  result["cpu_model"] = cpu_model();
  result["when"] = utc_now();
  result["workload"] = {{"rooms", o.rooms},          {"clients_per_room", o.clients}, {"send_hz", o.hz},
                        {"payload_bytes", o.bytes},  {"echo_to_sender", false},       {"warmup_s", o.warmup_s},
                        {"duration_s", o.duration_s}, {"drain_s", o.drain_s},         {"load_workers", r.workers}};
  result["clients_joined"] = t.clients;
  result["room_join_errors"] = t.join_errors;
  result["sent_per_s"] = per_s(t.sent_in_window);
  result["expected_deliveries_per_s"] = per_s(t.expected_in_window);
  result["delivered_per_s"] = per_s(t.delivered_in_window);
  result["received_in_window_per_s"] = per_s(t.received_during_window);
  result["delivery_ratio"] = t.expected_in_window
                                 ? json(round_to(double(t.delivered_in_window) / double(t.expected_in_window), 5))
                                 : json(nullptr);
  result["late_after_drain"] = t.delivered_late;
  result["disconnects"] = t.disconnects;
  result["latency_one_way_us"] = latency_json(t.latency);
  result["server"] = server_json(r, wall_s, double(t.delivered_in_window));
  result["loadgen"] = {{"cpu_pct_total", round_to(100 * (r.end.loadgen_cpu_s - r.start.loadgen_cpu_s) / wall_s, 1)},
                       {"worst_event_loop_p99_ms", round_to(t.send_lag.percentile_us(0.99).value_or(0) / 1000, 2)},
                       {"worst_event_loop_max_ms", round_to(t.send_lag.max_us() / 1000, 2)}};
  result["loopback"] = {
      {"pkts_per_s", std::round(double(r.end.loopback.rx_packets - r.start.loopback.rx_packets) / wall_s)},
      {"bytes_per_s", std::round(double(r.end.loopback.rx_bytes - r.start.loopback.rx_bytes) / wall_s)}};
  if (r.probe)
    result["machine"] = {{"loopback_send_us", round_to(r.probe->send_us, 2)},
                         {"loopback_receive_us", round_to(r.probe->receive_us, 2)}};
  result["relay_args"] = r.relay_args;
  if (o.nodes > 1) result["region"] = region_json(o, r, wall_s);
  return result;
}

}  // namespace rf::bench
