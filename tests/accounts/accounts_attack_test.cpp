// The account service under attack on loopback, each attacker from addresses of its own
// (127.0.0.0/8): connections held open, a registration flood, resets of known and unknown names,
// and a flood of refused logins beside a player's updates. Speeds are the drill's
// (ringfire-accounts-attack) and the bench's; these tests check what gets through.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"
#include "tests/support/raw_tcp.h"
#include "accounts_fixture.h"

namespace rf::test {
namespace {

using nlohmann::json;

// A counter of the metrics page, or -1.
double metric(uint16_t port, const std::string& name) {
  const HttpResult r = http(port, "GET", "/metrics");
  std::smatch m;
  const std::regex line("\n" + name + " ([0-9.e+]+)\n");
  return std::regex_search(r.body, m, line) ? std::stod(m[1].str()) : -1;
}

// A TCP connection to the service from `source`, sending `text` (perhaps the start of a header).
int hold_connection(uint16_t port, const std::string& source, const std::string& text) {
  const int fd = connect_loopback(port, source.c_str());
  if (fd < 0) return -1;
  if (!text.empty()) ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  return fd;
}

class AccountsAttack : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsAttack, store_kinds(), store_name);

TEST_P(AccountsAttack, ConnectionsHeldFromManyAddressesDoNotKeepAPlayerOut) {
  struct Case {
    const char* what;
    std::string sent;
  } cases[] = {
      {"idle connections that send nothing", ""},
      {"headers that never end", "POST /v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto settings = test_settings(temp_db("slowloris"));
    settings.max_connections = 48;
    settings.max_connections_per_address = 4;
    settings.metrics_on = true;
    ServerThread s(settings);
    ASSERT_EQ(s.enrol("player", "player-password").status, 201);
    std::vector<int> held;
    for (int address = 0; address < 14; ++address)  // 56 wanted: more than there is room for
      for (int k = 0; k < 4; ++k)
        held.push_back(hold_connection(s.port(), "127.0.3." + std::to_string(address + 1), c.sent));
    const uint16_t metrics = s.server().metrics_port();
    ASSERT_TRUE(wait_until([&] { return metric(metrics, "ringfire_accounts_open_connections") == 48; }))
        << "every slot is held";
    const HttpResult login =
        s.call("POST", "/v1/login", json{{"username", "player"}, {"password", "player-password"}}.dump());
    EXPECT_EQ(login.status, 200) << login.body;
    EXPECT_GE(metric(metrics, "ringfire_accounts_connections_evicted_total"), 1) << "the oldest idle one made room";
    for (const int fd : held)
      if (fd >= 0) ::close(fd);
  }
}

TEST_P(AccountsAttack, ARegistrationFloodIsLimitedBeforeTakenNamesAreTold) {
  auto settings = test_settings(temp_db("register-flood"));
  settings.api.registrations_per_address = {5, 600000};
  ServerThread s(settings);
  auto register_from = [&](const std::string& source, const std::string& name) {
    return http(s.port(), "POST", "/v1/register", json{{"username", name}, {"password", "some-password"}}.dump(), "",
                source);
  };
  for (int i = 0; i < 20; ++i) ASSERT_EQ(register_from("127.0.4." + std::to_string(i + 1), "taken" + std::to_string(i)).status, 201);
  // One address tries taken and free names in turn: past its limit, each pair answers alike.
  int told_taken = 0;
  for (int i = 0; i < 20; ++i) {
    const HttpResult taken = register_from("127.0.5.1", "taken" + std::to_string(i));
    const HttpResult free_name = register_from("127.0.5.1", "free" + std::to_string(i));
    told_taken += taken.status == 409;
    if (i >= 5) {
      EXPECT_EQ(taken.status, 429) << i;
      EXPECT_EQ(taken.status, free_name.status) << i;
      EXPECT_EQ(taken.body, free_name.body) << i;
      // The same bucket's wait, a few milliseconds apart: at most a second's rounding between them.
      const int taken_wait = std::atoi(taken.header("Retry-After").c_str());
      EXPECT_GT(taken_wait, 0) << i;
      EXPECT_LE(std::abs(taken_wait - std::atoi(free_name.header("Retry-After").c_str())), 1) << i;
    }
  }
  EXPECT_LE(told_taken, 5) << "only the limit's worth of names can be learned";
  EXPECT_EQ(register_from("127.0.5.2", "fresh-name").status, 201) << "another address registers as before";
}

TEST_P(AccountsAttack, AResetOfAKnownNameLeavesTheRequestPathAsAnUnknownOneDoes) {
  auto settings = test_settings(temp_db("reset-path"));
  settings.metrics_on = true;
  ServerThread s(settings);
  ASSERT_EQ(s.enrol("gina", "gina-password").status, 201);
  const uint16_t metrics = s.server().metrics_port();
  struct Seen {
    int status;
    std::string body;
    double commits;
  };
  // The request thread's commits, and the next request's answer, around each reset.
  auto around_reset = [&](const std::string& name, int from) {
    const double before = metric(metrics, "ringfire_accounts_commits_total");
    const HttpResult reset =
        http(s.port(), "POST", "/v1/password-reset", json{{"username", name}}.dump(), "", "127.0.6." + std::to_string(from));
    const HttpResult next = s.call("GET", "/v1/me");
    EXPECT_EQ(reset.status, 202);
    return Seen{next.status, next.body, metric(metrics, "ringfire_accounts_commits_total") - before};
  };
  const Seen known = around_reset("gina", 1), unknown = around_reset("nobody-here", 2);
  EXPECT_EQ(known.status, unknown.status);
  EXPECT_EQ(known.body, unknown.body);
  EXPECT_EQ(known.commits, unknown.commits) << "the request thread stored nothing more for a known name";
  EXPECT_TRUE(wait_until([&] { return metric(metrics, "ringfire_accounts_resets_requested_total") == 1; }))
      << "the known name's reset is stored all the same, elsewhere";
}

TEST_P(AccountsAttack, UpdatesCompleteDuringAFloodOfRefusedLogins) {
  ServerThread s(test_settings(temp_db("refused-flood")));
  ASSERT_EQ(s.enrol("player", "player-password").status, 201);
  ASSERT_EQ(s.enrol("victim", "victim-password").status, 201);
  const std::string token = s.log_in("player", "player-password");
  ASSERT_FALSE(token.empty());
  std::atomic<bool> stop{false};
  std::atomic<int> refusals{0};
  std::vector<std::thread> flood;
  for (int c = 0; c < 4; ++c)
    flood.emplace_back([&, c] {
      for (int i = 0; i < 2000 && !stop; ++i) {
        const HttpResult r = http(s.port(), "POST", "/v1/login", R"({"username":"victim","password":"wrong-guess"})",
                                  "", "127.0.7." + std::to_string(c + 1));
        refusals += r.status == 401 || r.status == 429;
      }
    });
  ASSERT_TRUE(wait_until([&] { return refusals >= 50; })) << "the flood is on";
  int completed = 0;
  for (int i = 1; i <= 100; ++i)
    completed += s.call("PATCH", "/v1/me/data", json{{"gold", i}}.dump(), token).status == 200;
  stop = true;
  for (auto& t : flood) t.join();
  EXPECT_EQ(completed, 100);
  EXPECT_EQ(s.call("GET", "/v1/me", "", token).json()["data"]["gold"], 100);
}

}  // namespace
}  // namespace rf::test
