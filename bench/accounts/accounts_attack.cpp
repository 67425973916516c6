// ringfire-accounts-attack: attack drills against the ringfire-accounts next to it, on loopback,
// each printing what a legitimate client saw meanwhile.
//   slowloris  --addresses × --per-address connections from distinct 127.x.y.z sources, idle or
//              dripping a header that never ends, reopened as soon as the service closes them;
//              a legitimate client logs in every --login-every-ms and its login times are printed.
//   register   --names registrations of distinct names from one address, half of them taken:
//              how many answers told a taken name (409) apart from a free one before the limit.
//   reset      password resets of a known and an unknown name, each followed at once by another
//              request: the median time of that next request for each.
#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/cli/version_flag.h"
#include "service_process.h"

namespace {

using namespace rf::accounts_tools;

struct Options {
  std::string drill = "slowloris";
  double seconds = 20;
  int addresses = 70;
  int per_address = 32;
  int drip_ms = 1000;  // 0: idle connections that send nothing
  int login_every_ms = 500;
  int names = 1000;
  int resets = 200;
  std::string hash_cost = "min";
  std::vector<int> service_cpus;
  std::vector<std::string> service_args;
};

std::vector<std::string> base_args(const std::string& db, const Options& o) {
  std::string ops = "1", mem = "8192";
  if (o.hash_cost == "moderate") ops = "3", mem = std::to_string(256u << 20);
  std::vector<std::string> args = {"--db", db, "--hash-opslimit", ops, "--hash-memlimit", mem};
  args.insert(args.end(), o.service_args.begin(), o.service_args.end());
  return args;
}

// Holds connections from many addresses; each closed one is opened again at once.
void hold_connections(uint16_t port, const Options& o, const std::atomic<bool>& stop, std::atomic<uint64_t>& opened,
                      std::atomic<uint64_t>& closed_by_service) {
  struct Slot {
    int fd = -1;
    uint32_t source = 0;
    bool started = false;
  };
  std::vector<Slot> slots;
  for (int a = 0; a < o.addresses; ++a)
    for (int c = 0; c < o.per_address; ++c) slots.push_back({-1, loopback_source(uint32_t(a + 1)), false});
  auto next_drip = Clock::now();
  std::vector<pollfd> fds;
  while (!stop) {
    for (auto& s : slots)
      if (s.fd < 0) {
        s.fd = open_socket(port, s.source, true);
        s.started = false;
        if (s.fd >= 0) ++opened;
      }
    const bool drip = o.drip_ms > 0 && Clock::now() >= next_drip;
    if (drip) next_drip = Clock::now() + std::chrono::milliseconds(o.drip_ms);
    fds.clear();
    for (auto& s : slots) fds.push_back({s.fd, short(POLLIN | (drip ? POLLOUT : 0)), 0});
    ::poll(fds.data(), fds.size(), 20);
    for (size_t i = 0; i < slots.size(); ++i) {
      Slot& s = slots[i];
      if (s.fd < 0) continue;
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[512];
        const ssize_t n = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || (fds[i].revents & (POLLHUP | POLLERR))) {
          ::close(s.fd);
          s.fd = -1;
          ++closed_by_service;
          continue;
        }
      }
      if (drip && (fds[i].revents & POLLOUT)) {
        // A header that never ends: one more byte of a made-up field each time.
        const char* text = s.started ? "a" : "POST /v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a";
        if (::send(s.fd, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) s.started = true;
      }
    }
  }
  for (auto& s : slots)
    if (s.fd >= 0) ::close(s.fd);
}

int slowloris(uint16_t port, const Options& o) {
  {
    Connection setup(port);
    setup.call("POST", "/v1/register", R"({"username":"honest","password":"honest-password"})", "");
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> opened{0}, closed{0};
  std::thread attacker([&] { hold_connections(port, o, stop, opened, closed); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // let the connections fill up
  std::vector<double> times;
  int tried = 0, ok = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
  while (Clock::now() < end) {
    const auto t0 = Clock::now();
    ++tried;
    Connection c(port, 0, 15000);
    const int status = c.call("POST", "/v1/login", R"({"username":"honest","password":"honest-password"})", "");
    const double ms = ms_since(t0);
    if (status == 200) {
      ++ok;
      times.push_back(ms);
    }
    std::printf("login %d: %d in %.1f ms\n", tried, status, ms);
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(o.login_every_ms));
  }
  stop = true;
  attacker.join();
  std::printf("slowloris (%d addresses x %d, %s): %d of %d logins got in; p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
              "attacker opened %llu connections, the service closed %llu\n",
              o.addresses, o.per_address, o.drip_ms > 0 ? "dripping" : "idle", ok, tried, percentile(times, 0.5),
              percentile(times, 0.99), times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()),
              (unsigned long long)opened, (unsigned long long)closed);
  return 0;
}

int register_flood(uint16_t port, const Options& o) {
  Connection c(port);
  // Every other name is taken first, from another address.
  for (int i = 0; i < o.names; i += 2) {
    Connection other(port, loopback_source(uint32_t(1000 + i)));
    other.call("POST", "/v1/register",
               R"({"username":"taken)" + std::to_string(i) + R"(","password":"some-password"})", "");
  }
  std::map<int, int> taken_status, free_status;
  const auto t0 = Clock::now();
  for (int i = 0; i < o.names; ++i) {
    const std::string name = (i % 2 == 0 ? "taken" : "free") + std::to_string(i - i % 2);
    const int status = c.call("POST", "/v1/register", R"({"username":")" + name + R"(","password":"some-password"})", "");
    (i % 2 == 0 ? taken_status : free_status)[status]++;
  }
  const double ms = ms_since(t0);
  auto show = [](const std::map<int, int>& m) {
    std::string s;
    for (const auto& [status, n] : m) s += " " + std::to_string(status) + "x" + std::to_string(n);
    return s;
  };
  std::printf("register flood (%d names, one address, %.0f ms): taken names:%s; free names:%s; names told taken: %d\n",
              o.names, ms, show(taken_status).c_str(), show(free_status).c_str(), taken_status[409]);
  return 0;
}

int reset_timing(uint16_t port, const Options& o) {
  {
    Connection setup(port);
    setup.call("POST", "/v1/register", R"({"username":"known","password":"known-password","email":"k@example.org"})", "");
  }
  std::vector<double> after_known, after_unknown;
  Connection c(port);
  for (int i = 0; i < o.resets; ++i) {
    const bool known = i % 2 == 0;
    // Each reset from its own address, so the per-address bucket never answers instead.
    Connection r(port, loopback_source(uint32_t(2000 + i)));
    r.call("POST", "/v1/password-reset", known ? R"({"username":"known"})" : R"({"username":"unknown-name"})", "");
    const auto t0 = Clock::now();
    c.call("GET", "/v1/me", "", "");
    (known ? after_known : after_unknown).push_back(ms_since(t0));
  }
  std::printf("reset then next request (%d resets): after a known name p50 %.3f ms, p99 %.3f ms; after an unknown "
              "name p50 %.3f ms, p99 %.3f ms\n",
              o.resets, percentile(after_known, 0.5), percentile(after_known, 0.99), percentile(after_unknown, 0.5),
              percentile(after_unknown, 0.99));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"ringfire-accounts-attack: attack drills against ringfire-accounts on loopback", "ringfire-accounts-attack"};
  rf::cli::add_version_flag(app);
  app.add_option("--drill", o.drill, "slowloris, register or reset")->check(CLI::IsMember({"slowloris", "register", "reset"}));
  app.add_option("--seconds", o.seconds, "length of the slowloris drill")->check(CLI::Range(1.0, 600.0));
  app.add_option("--addresses", o.addresses, "attacking source addresses (127.0.1.1 up)")->check(CLI::Range(1, 60000));
  app.add_option("--per-address", o.per_address, "connections held per attacking address")->check(CLI::Range(1, 1000));
  app.add_option("--drip-ms", o.drip_ms, "send one more header byte this often (0: idle connections)")
      ->check(CLI::Range(0, 60000));
  app.add_option("--login-every-ms", o.login_every_ms, "the legitimate client's login interval")->check(CLI::Range(10, 60000));
  app.add_option("--names", o.names, "names tried by the register drill")->check(CLI::Range(2, 100000));
  app.add_option("--resets", o.resets, "resets timed by the reset drill")->check(CLI::Range(2, 100000));
  app.add_option("--hash-cost", o.hash_cost, "Argon2id cost: min (the default) or moderate")
      ->check(CLI::IsMember({"min", "moderate"}));
  app.add_option("--service-cpus", o.service_cpus, "pin the service to these CPUs");
  app.add_option("--service-arg", o.service_args, "pass this to the service (repeat: --service-arg=--x --service-arg=1)");
  app.option_defaults()->always_capture_default();
  CLI11_PARSE(app, argc, argv);

  const std::string bin = (std::filesystem::path(argv[0]).parent_path() / "ringfire-accounts").string();
  const auto dir = std::filesystem::temp_directory_path() / ("ringfire-accounts-attack-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int rc = 1;
  {
    Service s;
    if (!start_service(bin, base_args((dir / "attack.db").string(), o), o.service_cpus, s)) {
      std::fprintf(stderr, "ringfire-accounts-attack: cannot start %s\n", bin.c_str());
    } else if (o.drill == "slowloris") {
      rc = slowloris(s.port(), o);
    } else if (o.drill == "register") {
      rc = register_flood(s.port(), o);
    } else {
      rc = reset_timing(s.port(), o);
    }
  }
  std::filesystem::remove_all(dir);
  return rc;
}
