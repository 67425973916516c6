// ringfire-accounts-bench: starts the ringfire-accounts next to it on loopback and measures
//   1. custom-data updates per second and their latency (p50, p99), from --clients kept-alive
//      connections sharing one session;
//   2. logins per second, and per hashing thread (bounded by the hash cost);
//   3. the updates again while a login flood keeps the hashers busy (--flood refused: a flood of
//      wrong passwords, each client from its own address, answered without a login);
//   4. the latency of single logins (p50) with the right password, a wrong one, and an unknown name,
//      which should be alike (an unknown name is verified against a dummy hash of the same cost).
// Prints one line per phase and, with --json FILE, the figures as JSON.
// --stores compare instead runs the same updates and logins on SQLite, on one instance over
// PostgreSQL and on two instances over the same PostgreSQL (a server the tool starts itself in a
// temporary folder, or --postgres URL), each client with an account of its own, and prints the
// three side by side with the two instances' gain over one.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/cli/version_flag.h"
#include "service_process.h"
#include "tests/support/postgres_server.h"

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
  std::string stores = "sqlite";  // "compare": SQLite, PostgreSQL with one instance and with two
  std::string postgres;           // an existing PostgreSQL database for the comparison (empty: start one)
};

bool start_service(const std::string& bin, const std::string& db, const Options& o, Service& s, int cpu = -1) {
  unsigned long long ops = 3, mem = 256ull << 20;  // MODERATE
  if (o.hash_cost == "interactive") ops = 2, mem = 64ull << 20;
  if (o.hash_cost == "min") ops = 1, mem = 8192;
  std::vector<std::string> args = {"--store", db, "--hash-opslimit", std::to_string(ops),
                                   "--hash-memlimit", std::to_string(mem), "--hash-threads",
                                   std::to_string(o.hash_threads), "--hash-queue", "1024",
                                   // Every client is 127.0.0.1 here: lift the per-address limits.
                                   "--max-connections-per-address", "4096", "--hash-requests-per-address-burst",
                                   "1000000", "--hash-requests-per-address-refill-ms", "1",
                                   "--registrations-per-address-burst", "1000000"};
  // Time every wrong password, rather than the waits between them; a refused flood keeps the waits,
  // so that its logins are answered 429 without a hash, as an attacker's are.
  if (o.flood != "refused") args.insert(args.end(), {"--login-free-failures", "1000"});
  std::vector<int> cpus;
  if (cpu >= 0)
    cpus.push_back(cpu);
  else if (o.service_cpu >= 0)
    cpus.push_back(o.service_cpu);
  return rf::accounts_tools::start_service(bin, args, cpus, s);
}

struct UpdateFigures {
  double per_second = 0, p50_ms = 0, p99_ms = 0;
  uint64_t failed = 0;
};

// Client c sends to ports[c % ports.size()] with tokens[c % tokens.size()].
UpdateFigures run_updates(const std::vector<uint16_t>& ports, const std::vector<std::string>& tokens, const Options& o) {
  std::vector<std::vector<double>> latencies(size_t(o.clients));
  std::atomic<uint64_t> failed{0};
  const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < o.clients; ++c)
    threads.emplace_back([&, c] {
      Connection conn(ports[size_t(c) % ports.size()]);
      const std::string& token = tokens[size_t(c) % tokens.size()];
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
uint64_t run_logins(const std::vector<uint16_t>& ports, int clients, bool refused, const std::atomic<bool>& stop) {
  std::atomic<uint64_t> counted{0};
  std::vector<std::thread> threads;
  const std::string body = refused ? R"({"username":"flood","password":"not-the-password"})"
                                   : R"({"username":"flood","password":"flood-password"})";
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      Connection conn(ports[size_t(c) % ports.size()], refused ? loopback_source(uint32_t(c + 1)) : 0);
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

// One configuration of the comparison: `instances` services on `store`, each client with its own
// account, updates and then logins across the instances.
nlohmann::json compare_one(const std::string& bin, const std::string& label, const std::string& store, int instances,
                           const Options& o) {
  std::vector<std::unique_ptr<Service>> services;
  std::vector<uint16_t> ports;
  for (int i = 0; i < instances; ++i) {
    services.push_back(std::make_unique<Service>());
    if (!start_service(bin, store, o, *services.back())) {
      std::fprintf(stderr, "ringfire-accounts-bench: cannot start %s on %s\n", bin.c_str(), label.c_str());
      return nullptr;
    }
    ports.push_back(services.back()->port());
  }
  Connection setup(ports[0]);
  setup.call("POST", "/v1/register", R"({"username":"flood","password":"flood-password"})", "");
  std::vector<std::string> tokens;
  for (int c = 0; c < o.clients; ++c) {
    const std::string name = "player" + std::to_string(c);
    const std::string credentials = nlohmann::json{{"username", name}, {"password", "password-" + name}}.dump();
    std::string answer;
    setup.call("POST", "/v1/register", credentials, "");
    Connection on(ports[size_t(c) % ports.size()]);
    on.call("POST", "/v1/login", credentials, "", &answer);
    const auto login = nlohmann::json::parse(answer, nullptr, false);
    if (!login.is_object() || !login.contains("token")) {
      std::fprintf(stderr, "ringfire-accounts-bench: login failed on %s: %s\n", label.c_str(), answer.c_str());
      return nullptr;
    }
    tokens.push_back(login["token"]);
  }
  // A second of updates first, not counted: a fresh database (the first of the runs on a new
  // server) writes whole pages and grows its files at first, which is no property of the store.
  Options warm = o;
  warm.seconds = std::min(1.0, o.seconds);
  run_updates(ports, tokens, warm);
  const UpdateFigures updates = run_updates(ports, tokens, o);
  std::atomic<bool> stop{false};
  uint64_t logins = 0;
  std::thread flood([&] { logins = run_logins(ports, o.flood_clients, false, stop); });
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  stop = true;
  flood.join();
  const double login_rate = double(logins) / o.seconds;
  std::printf("%-22s updates %7.0f/s, p50 %.2f ms, p99 %.2f ms, %llu failed; logins %.1f/s\n", label.c_str(),
              updates.per_second, updates.p50_ms, updates.p99_ms, (unsigned long long)updates.failed, login_rate);
  std::fflush(stdout);
  return {{"instances", instances},
          {"updates_per_second", updates.per_second},
          {"update_p50_ms", updates.p50_ms},
          {"update_p99_ms", updates.p99_ms},
          {"updates_failed", updates.failed},
          {"logins_per_second", login_rate}};
}

int compare_stores(const std::string& bin, const std::filesystem::path& dir, const Options& o, nlohmann::json& report) {
  std::unique_ptr<rf::test::PostgresServer> server;
  std::string url = o.postgres;
  std::printf("stores: %d clients, %.1f s per phase, hash cost %s, %u hashing threads per instance\n", o.clients,
              o.seconds, o.hash_cost.c_str(), o.hash_threads);
  report["sqlite"] = compare_one(bin, "sqlite, 1 instance", (dir / "compare.db").string(), 1, o);
  int databases = 0;
  const auto fresh = [&]() -> std::string {
    if (!o.postgres.empty()) return o.postgres;  // the operator's database: the accounts are made again, names taken
    const std::string db = "bench" + std::to_string(++databases);
    return server->create_database(db) ? server->url(db) : "";
  };
  if (url.empty()) {
    server = std::make_unique<rf::test::PostgresServer>();
    if (!server->available()) {
      std::fprintf(stderr, "ringfire-accounts-bench: no PostgreSQL: %s\n", server->why_not().c_str());
      return 1;
    }
  }
  const std::string one = fresh(), two = fresh();
  if (one.empty() || two.empty()) return 1;
  report["postgres_1"] = compare_one(bin, "postgres, 1 instance", one, 1, o);
  report["postgres_2"] = compare_one(bin, "postgres, 2 instances", two, 2, o);
  if (report["postgres_1"].is_object() && report["postgres_2"].is_object()) {
    const double gain = report["postgres_2"]["updates_per_second"].get<double>() /
                        std::max(1.0, report["postgres_1"]["updates_per_second"].get<double>());
    std::printf("two instances over one: %.2fx the updates\n", gain);
    report["two_over_one_updates"] = gain;
  }
  return 0;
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
  app.add_option("--stores", o.stores,
                 "sqlite: the phases above on SQLite; compare: SQLite, and one and two instances on PostgreSQL")
      ->check(CLI::IsMember({"sqlite", "compare"}));
  app.add_option("--postgres", o.postgres, "with --stores compare: this database (default: a server of its own)");
  app.option_defaults()->always_capture_default();
  CLI11_PARSE(app, argc, argv);
  const bool refused = o.flood == "refused";

  const std::string bin = (std::filesystem::path(argv[0]).parent_path() / "ringfire-accounts").string();
  const auto dir = std::filesystem::temp_directory_path() / ("ringfire-accounts-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  nlohmann::json report;
  if (o.stores == "compare") {
    const int rc = compare_stores(bin, dir, o, report);
    std::filesystem::remove_all(dir);
    if (!o.json_file.empty()) std::ofstream(o.json_file) << report.dump(2) << "\n";
    return rc;
  }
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

    const UpdateFigures quiet = run_updates({s.port()}, {token}, o);
    std::printf("updates: %.0f/s, p50 %.2f ms, p99 %.2f ms, %llu failed (%d clients, %.1f s)\n", quiet.per_second,
                quiet.p50_ms, quiet.p99_ms, (unsigned long long)quiet.failed, o.clients, o.seconds);

    std::atomic<bool> stop{false};
    uint64_t logins = 0;
    std::thread flood([&] { logins = run_logins({s.port()}, o.flood_clients, refused, stop); });
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    stop = true;
    flood.join();
    const double login_rate = double(logins) / o.seconds;
    std::printf("%s: %.1f/s, %.1f/s per hashing thread (hash cost %s, %u threads)\n",
                refused ? "refused logins" : "logins", login_rate, login_rate / o.hash_threads, o.hash_cost.c_str(),
                o.hash_threads);

    stop = false;
    logins = 0;
    std::thread flood2([&] { logins = run_logins({s.port()}, o.flood_clients, refused, stop); });
    const UpdateFigures busy = run_updates({s.port()}, {token}, o);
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
