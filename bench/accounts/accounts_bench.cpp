// ringfire-accounts-bench: starts the ringfire-accounts next to it on loopback and measures
//   1. custom-data updates per second and their latency (p50, p99), from --clients kept-alive
//      connections sharing one session;
//   2. logins per second, and per hashing thread (bounded by the hash cost);
//   3. the updates again while a login flood keeps the hashers busy (--flood refused: a flood of
//      wrong passwords, each client from its own address, answered without a login);
//   4. the latency of single logins (p50) with the right password, a wrong one, and an unknown name,
//      which should be alike (an unknown name is verified against a dummy hash of the same cost).
// Prints one line per phase and, with --json FILE, the figures as JSON.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/cli/version_flag.h"
#include "service_process.h"

namespace {

using namespace rf::accounts_tools;

struct Options {
  double seconds = 5;
  int clients = 16;
  int flood_clients = 16;
  unsigned hash_threads = 2;
  std::string hash_cost = "moderate";
  std::string json_file;
  int service_cpu = -1;  // pin the whole service (io thread and hashers) to this CPU
  int latency_logins = 10;  // single logins timed for each kind
  std::string flood = "logins";  // "refused": wrong passwords, each flood client from its own address
};

bool start_service(const std::string& bin, const std::string& db, const Options& o, Service& s) {
  unsigned long long ops = 3, mem = 256ull << 20;  // MODERATE
  if (o.hash_cost == "interactive") ops = 2, mem = 64ull << 20;
  if (o.hash_cost == "min") ops = 1, mem = 8192;
  std::vector<std::string> args = {"--db", db, "--hash-opslimit", std::to_string(ops),
                                   "--hash-memlimit", std::to_string(mem), "--hash-threads",
                                   std::to_string(o.hash_threads), "--hash-queue", "1024",
                                   // Every client is 127.0.0.1 here: lift the per-address limits.
                                   "--max-connections-per-address", "4096", "--hash-requests-per-address-burst",
                                   "1000000", "--hash-requests-per-address-refill-ms", "1"};
  // Time every wrong password, rather than the waits between them; a refused flood keeps the waits,
  // so that its logins are answered 429 without a hash, as an attacker's are.
  if (o.flood != "refused") args.insert(args.end(), {"--login-free-failures", "1000"});
  std::vector<int> cpus;
  if (o.service_cpu >= 0) cpus.push_back(o.service_cpu);
  return rf::accounts_tools::start_service(bin, args, cpus, s);
}

struct UpdateFigures {
  double per_second = 0, p50_ms = 0, p99_ms = 0;
  uint64_t failed = 0;
};

UpdateFigures run_updates(uint16_t port, const std::string& token, const Options& o) {
  std::vector<std::vector<double>> latencies(size_t(o.clients));
  std::atomic<uint64_t> failed{0};
  const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < o.clients; ++c)
    threads.emplace_back([&, c] {
      Connection conn(port);
      int i = 0;
      while (conn.ok() && Clock::now() < end) {
        ++i;
        const std::string body = "{\"hero" + std::to_string(c % 64) + "\":" + std::to_string(i % 2) + ",\"gold\":" +
                                 std::to_string(i) + "}";
        const auto t0 = Clock::now();
        const int status = conn.call("PATCH", "/v1/me/data", body, token);
        latencies[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (status != 200) ++failed;
      }
    });
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  UpdateFigures f;
  f.per_second = double(all.size()) / o.seconds;
  f.p50_ms = percentile(all, 0.50);
  f.p99_ms = percentile(all, 0.99);
  f.failed = failed;
  return f;
}

// Logins from `clients` connections until `stop`: with the right password, or (`refused`) a wrong
// one from a source address per connection. Returns the successes, or for `refused` the refusals.
uint64_t run_logins(uint16_t port, int clients, bool refused, const std::atomic<bool>& stop) {
  std::atomic<uint64_t> counted{0};
  std::vector<std::thread> threads;
  const std::string body = refused ? R"({"username":"flood","password":"not-the-password"})"
                                   : R"({"username":"flood","password":"flood-password"})";
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      Connection conn(port, refused ? loopback_source(uint32_t(c + 1)) : 0);
      while (conn.ok() && !stop) {
        const int status = conn.call("POST", "/v1/login", body, "");
        if (refused ? status != 200 && status != 0 : status == 200) ++counted;
      }
    });
  for (auto& t : threads) t.join();
  return counted;
}

// The median time of `n` logins with `body`, one at a time on one connection; -1 when one got `status` wrong.
double login_p50_ms(uint16_t port, const std::string& body, int expected_status, int n) {
  Connection conn(port);
  std::vector<double> ms;
  for (int i = 0; i < n && conn.ok(); ++i) {
    const auto t0 = Clock::now();
    if (conn.call("POST", "/v1/login", body, "") != expected_status) return -1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return percentile(ms, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"ringfire-accounts-bench: update and login throughput of ringfire-accounts on loopback", "ringfire-accounts-bench"};
  rf::cli::add_version_flag(app);
  app.add_option("--seconds", o.seconds, "length of each phase")->check(CLI::Range(0.5, 600.0));
  app.add_option("--clients", o.clients, "connections sending updates")->check(CLI::Range(1, 1024));
  app.add_option("--flood-clients", o.flood_clients, "connections sending logins")->check(CLI::Range(1, 1024));
  app.add_option("--hash-threads", o.hash_threads, "the service's hashing threads")->check(CLI::Range(1, 64));
  app.add_option("--hash-cost", o.hash_cost, "Argon2id cost: min, interactive or moderate (the default)")
      ->check(CLI::IsMember({"min", "interactive", "moderate"}));
  app.add_option("--json", o.json_file, "also write the figures here");
  app.add_option("--service-cpu", o.service_cpu, "run the whole service on this one CPU (-1: anywhere)")
      ->check(CLI::Range(-1, 1023));
  app.add_option("--latency-logins", o.latency_logins, "single logins timed for each kind")->check(CLI::Range(1, 10000));
  app.add_option("--flood", o.flood, "logins: the right password; refused: wrong ones, a source address per client")
      ->check(CLI::IsMember({"logins", "refused"}));
  app.option_defaults()->always_capture_default();
  CLI11_PARSE(app, argc, argv);
  const bool refused = o.flood == "refused";

  const std::string bin = (std::filesystem::path(argv[0]).parent_path() / "ringfire-accounts").string();
  const auto dir = std::filesystem::temp_directory_path() / ("ringfire-accounts-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  nlohmann::json report;
  {
    Service s;
    if (!start_service(bin, (dir / "bench.db").string(), o, s)) {
      std::fprintf(stderr, "ringfire-accounts-bench: cannot start %s\n", bin.c_str());
      return 1;
    }
    Connection setup(s.port());
    std::string answer;
    setup.call("POST", "/v1/register", R"({"username":"bench","password":"bench-password","email":"b@example.org"})", "");
    setup.call("POST", "/v1/register", R"({"username":"flood","password":"flood-password","email":"f@example.org"})", "");
    setup.call("POST", "/v1/login", R"({"username":"bench","password":"bench-password"})", "", &answer);
    const auto login = nlohmann::json::parse(answer, nullptr, false);
    if (!login.is_object() || !login.contains("token")) {
      std::fprintf(stderr, "ringfire-accounts-bench: login failed: %s\n", answer.c_str());
      return 1;
    }
    const std::string token = login["token"];

    const UpdateFigures quiet = run_updates(s.port(), token, o);
    std::printf("updates: %.0f/s, p50 %.2f ms, p99 %.2f ms, %llu failed (%d clients, %.1f s)\n", quiet.per_second,
                quiet.p50_ms, quiet.p99_ms, (unsigned long long)quiet.failed, o.clients, o.seconds);

    std::atomic<bool> stop{false};
    uint64_t logins = 0;
    std::thread flood([&] { logins = run_logins(s.port(), o.flood_clients, refused, stop); });
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    stop = true;
    flood.join();
    const double login_rate = double(logins) / o.seconds;
    std::printf("%s: %.1f/s, %.1f/s per hashing thread (hash cost %s, %u threads)\n",
                refused ? "refused logins" : "logins", login_rate, login_rate / o.hash_threads, o.hash_cost.c_str(),
                o.hash_threads);

    stop = false;
    logins = 0;
    std::thread flood2([&] { logins = run_logins(s.port(), o.flood_clients, refused, stop); });
    const UpdateFigures busy = run_updates(s.port(), token, o);
    stop = true;
    flood2.join();
    std::printf("updates during a %s flood: %.0f/s, p50 %.2f ms, p99 %.2f ms, %llu failed; %s meanwhile %.1f/s\n",
                refused ? "refused-login" : "login", busy.per_second, busy.p50_ms, busy.p99_ms,
                (unsigned long long)busy.failed, refused ? "refusals" : "logins", double(logins) / o.seconds);
    const double right = login_p50_ms(s.port(), R"({"username":"flood","password":"flood-password"})", 200, o.latency_logins);
    const double wrong = login_p50_ms(s.port(), R"({"username":"flood","password":"not-the-password"})", 401, o.latency_logins);
    const double unknown = login_p50_ms(s.port(), R"({"username":"nobody-at-all","password":"flood-password"})", 401,
                                        o.latency_logins);
    std::printf("single logins, p50 of %d: right password %.1f ms, wrong password %.1f ms, unknown name %.1f ms\n",
                o.latency_logins, right, wrong, unknown);
    auto figures = [](const UpdateFigures& f) {
      return nlohmann::json{{"per_second", f.per_second}, {"p50_ms", f.p50_ms}, {"p99_ms", f.p99_ms}, {"failed", f.failed}};
    };
    report = {{"updates", figures(quiet)},
              {"updates_during_flood", figures(busy)},
              {"logins_per_second", login_rate},
              {"logins_per_second_per_hash_thread", login_rate / o.hash_threads},
              {"login_p50_ms", {{"right_password", right}, {"wrong_password", wrong}, {"unknown_name", unknown}}},
              {"hash_cost", o.hash_cost},
              {"clients", o.clients},
              {"flood_clients", o.flood_clients},
              {"flood", o.flood}};
  }
  std::filesystem::remove_all(dir);
  if (!o.json_file.empty()) std::ofstream(o.json_file) << report.dump(2) << "\n";
  return 0;
}
