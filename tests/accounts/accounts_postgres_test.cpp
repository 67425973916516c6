// What only the shared store does: several service processes on one PostgreSQL database share
// sessions and the failed-login waits, updates of one account from two instances all land,
// nothing acknowledged is lost when an instance or the database is killed, a newer schema is
// refused, and a connection's password stays out of the log and the process list.
#include <fstream>
#include <mutex>
#include <set>

#include "account_options.h"
#include "accounts_fixture.h"
#include "postgres_account_store.h"
#include "postgres_login_failures.h"
#include "store_peek.h"
#include "tests/support/accounts_process.h"
#include "tests/support/wait_until.h"

namespace rf::test {
namespace {

using nlohmann::json;

class AccountsPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!postgres_server().installed()) GTEST_SKIP() << "PostgreSQL is not installed here: " << postgres_server().why_not();
    ASSERT_TRUE(postgres_server().available()) << postgres_server().why_not();
  }
};

constexpr int kHeroes = 2000;

// An instance as a child process on `url`, with the cheapest hashes and room for every hero key.
bool start_instance(AccountsProcess& p, const std::string& url, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--store", url, "--hash-opslimit", "1", "--hash-memlimit", "8192",
                                "--hero-keys", std::to_string(kHeroes), "--max-data-entries",
                                std::to_string(kHeroes + 1), "--max-patch-entries", std::to_string(kHeroes + 1),
                                "--log-level", "error"};
  args.insert(args.end(), more.begin(), more.end());
  return p.start(RINGFIRE_ACCOUNTS_BIN, args);
}

HttpResult register_user(uint16_t port, const std::string& name) {
  return http(port, "POST", "/v1/register", json{{"username", name}, {"password", "password-" + name}}.dump());
}

HttpResult log_in(uint16_t port, const std::string& name, const std::string& password) {
  return http(port, "POST", "/v1/login", json{{"username", name}, {"password", password}}.dump());
}

std::string token_of(const HttpResult& r) {
  const json j = r.json();
  return r.status == 200 && j.contains("token") ? j["token"].get<std::string>() : "";
}

TEST_F(AccountsPostgres, TwoInstancesShareSessionsAndFailedLoginWaits) {
  const std::string url = fresh_postgres_db("shared");
  AccountsProcess a, b;
  ASSERT_TRUE(start_instance(a, url, {"--login-free-failures", "2", "--login-first-wait-ms", "600000"})) << a.output();
  ASSERT_TRUE(start_instance(b, url, {"--login-free-failures", "2", "--login-first-wait-ms", "600000"})) << b.output();

  ASSERT_EQ(register_user(a.port(), "ines").status, 201);
  EXPECT_EQ(register_user(b.port(), "INES").error(), "name_taken") << "one name across instances";
  const HttpResult login = log_in(a.port(), "ines", "password-ines");
  const std::string token = token_of(login);
  ASSERT_FALSE(token.empty()) << login.body;
  EXPECT_EQ(http(b.port(), "GET", "/v1/me", "", token).status, 200) << "a session made on one works on the other";
  const std::string refresh = login.json()["refresh"].get<std::string>();
  const HttpResult renewed = http(b.port(), "POST", "/v1/session/refresh", json{{"refresh", refresh}}.dump());
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(http(a.port(), "POST", "/v1/session/refresh", json{{"refresh", refresh}}.dump()).status, 401)
      << "a refresh token spent on one instance is spent on the other";
  const std::string second = token_of(renewed);
  EXPECT_EQ(http(a.port(), "GET", "/v1/me", "", second).status, 401)
      << "the reuse ended the whole login, on every instance";

  // Guesses alternate between the instances: the wait they earn together holds on both.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(log_in((i % 2 ? b : a).port(), "ines", "wrong-guess").error(), "invalid_credentials") << i;
  EXPECT_EQ(log_in(a.port(), "ines", "password-ines").error(), "slow_down");
  EXPECT_EQ(log_in(b.port(), "ines", "password-ines").error(), "slow_down") << "no way round it on the other instance";
  const HttpResult other = log_in(b.port(), "nobody-here", "wrong-guess");
  EXPECT_EQ(other.error(), "invalid_credentials") << "other pairs are not held back";
}

TEST_F(AccountsPostgres, UpdatesOfOneAccountFromTwoInstancesAllLand) {
  const std::string url = fresh_postgres_db("concurrent");
  AccountsProcess a, b;
  ASSERT_TRUE(start_instance(a, url)) << a.output();
  ASSERT_TRUE(start_instance(b, url)) << b.output();
  ASSERT_EQ(register_user(a.port(), "jon").status, 201);
  const std::string token_a = token_of(log_in(a.port(), "jon", "password-jon"));
  const std::string token_b = token_of(log_in(b.port(), "jon", "password-jon"));
  ASSERT_FALSE(token_a.empty());
  ASSERT_FALSE(token_b.empty());
  // Four writers per instance, each key written once: a merge that lost another's keys shows.
  constexpr int kWriters = 8, kEach = 60;
  std::vector<std::thread> writers;
  std::vector<int> refused(kWriters, 0);
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      const uint16_t port = w % 2 ? b.port() : a.port();
      const std::string& token = w % 2 ? token_b : token_a;
      for (int i = 0; i < kEach; ++i) {
        const json patch{{"hero" + std::to_string(w * kEach + i), 1}, {"gold", w * 1000 + i}};
        if (http(port, "PATCH", "/v1/me/data", patch.dump(), token).status != 200) ++refused[w];
      }
    });
  for (auto& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(refused[w], 0) << w;
  const json me = http(b.port(), "GET", "/v1/me", "", token_b).json();
  ASSERT_TRUE(me.is_object());
  for (int k = 0; k < kWriters * kEach; ++k) EXPECT_EQ(me["data"]["hero" + std::to_string(k)], 1) << k;
  // Gold is the last writer's, whichever it was: one of the last values written.
  std::set<int> last;
  for (int w = 0; w < kWriters; ++w) last.insert(w * 1000 + kEach - 1);
  EXPECT_TRUE(last.count(me["data"]["gold"].get<int>())) << me["data"]["gold"];
}

// Writers that remember every key the service acknowledged, until told to stop. Each writer has
// its own keys and moves to the next only once one is acknowledged, so writers whose instance is
// gone keep trying the same key (refused) instead of using up the keys.
struct Writers {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::set<int> acknowledged;
  std::vector<std::thread> threads;

  ~Writers() { join(); }
  void run(const std::vector<uint16_t*>& ports, const std::string& token, int count) {
    for (int w = 0; w < count; ++w)
      threads.emplace_back([this, port = ports[size_t(w) % ports.size()], token, w, count] {
        for (int k = w; k < kHeroes && !stop;) {
          if (http(*port, "PATCH", "/v1/me/data", json{{"hero" + std::to_string(k), 1}}.dump(), token).status == 200) {
            std::lock_guard lock(mutex);
            acknowledged.insert(k);
            k += count;
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // refused: the instance or database is down
          }
        }
      });
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return acknowledged.size();
  }
  void join() {
    stop = true;
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
};

TEST_F(AccountsPostgres, KillingAnInstanceOrTheDatabaseDuringWritesLosesNothingAcknowledged) {
  const std::string url = fresh_postgres_db("kill");
  AccountsProcess a, b;
  ASSERT_TRUE(start_instance(a, url)) << a.output();
  ASSERT_TRUE(start_instance(b, url)) << b.output();
  ASSERT_EQ(register_user(a.port(), "kai").status, 201);
  const std::string token = token_of(log_in(a.port(), "kai", "password-kai"));
  ASSERT_FALSE(token.empty());
  uint16_t port_a = a.port(), port_b = b.port();
  Writers writers;
  writers.run({&port_a, &port_b}, token, 6);

  // An instance dies in the middle of its writes; the other carries on.
  ASSERT_TRUE(wait_until([&] { return writers.count() >= 100; }));
  a.kill();
  const size_t before_db_kill = writers.count();
  ASSERT_TRUE(wait_until([&] { return writers.count() >= before_db_kill + 100; }));
  // Then the database, all its processes at once: no shutdown, no checkpoint.
  postgres_server().kill9();
  ASSERT_TRUE(postgres_server().start());
  const size_t after_restart = writers.count();
  ASSERT_TRUE(wait_until([&] { return writers.count() >= after_restart + 50; }))
      << "the surviving instance reconnects to the restarted database";
  writers.join();

  AccountsProcess again;
  ASSERT_TRUE(start_instance(again, url)) << again.output();
  const json me = http(again.port(), "GET", "/v1/me", "", token).json();
  ASSERT_TRUE(me.is_object()) << "the session is still there";
  std::lock_guard lock(writers.mutex);
  for (const int k : writers.acknowledged) EXPECT_EQ(me["data"]["hero" + std::to_string(k)], 1) << k;
}

TEST_F(AccountsPostgres, ADatabaseOfANewerServiceIsRefusedAndLeftAsItIs) {
  const std::string url = fresh_postgres_db("newer");
  { ServerThread s(test_settings(url)); }
  EXPECT_EQ(peek_int(url, "SELECT version FROM ringfire_schema"), accounts::postgres_schema_version());
  std::string why;
  ASSERT_TRUE(store_execute(url, "UPDATE ringfire_schema SET version = 99", why)) << why;
  try {
    accounts::AccountServer server(test_settings(url));
    ADD_FAILURE() << "started on a newer schema";
  } catch (const accounts::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer service (schema 99"), std::string::npos) << e.what();
  }
  EXPECT_EQ(peek_int(url, "SELECT version FROM ringfire_schema"), 99);
  EXPECT_EQ(peek_int(url, "SELECT count(*) FROM accounts"), 0) << "its tables are still there, untouched";
}

TEST_F(AccountsPostgres, TheConnectionPasswordStaysOutOfTheLogAndTheProcessList) {
  const std::string url = fresh_postgres_db("secret");
  // The test server trusts its local user, so any password connects; it must show nowhere.
  const std::string secret = "pw-7Hq2-never-shown";
  const std::string with_password = "postgresql://rf:" + secret + "@" + url.substr(std::string("postgresql://").size());
  const std::string file = temp_db("secret-file") + ".conn";
  std::ofstream(file) << "# the accounts database\n" << with_password << "\n";

  accounts::ServerSettings settings;
  std::string error;
  std::vector<const char*> args{"ringfire-accounts", "--store-file", file.c_str()};
  ASSERT_EQ(accounts::parse_account_options(int(args.size()), args.data(), settings, error),
            accounts::OptionsResult::Run)
      << error;
  EXPECT_EQ(settings.postgres, with_password);
  std::vector<const char*> bad{"ringfire-accounts", "--store-file", "/nonexistent/conn"};
  accounts::ServerSettings unused;
  EXPECT_EQ(accounts::parse_account_options(int(bad.size()), bad.data(), unused, error), accounts::OptionsResult::Error);

  auto lines = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  auto s = test_settings(with_password);
  s.log = [lines, mutex](const std::string& line) {
    std::lock_guard lock(*mutex);
    lines->push_back(line);
  };
  {
    ServerThread server(s);
    ASSERT_EQ(server.enrol("lars", "password-l").status, 201);
  }
  ASSERT_FALSE(lines->empty());
  for (const std::string& line : *lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  EXPECT_NE(lines->front().find("PostgreSQL dbname=t"), std::string::npos) << "the log names the database";

  // A database that cannot be reached: the reason, without the password.
  auto unreachable = test_settings("postgresql://rf:" + secret + "@/nodb?host=/nonexistent-folder");
  try {
    accounts::AccountServer server(unreachable);
    ADD_FAILURE() << "started without a database";
  } catch (const accounts::StoreError& e) {
    EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
  }

  // As a process given the file, the password is in neither its command line nor its output.
  AccountsProcess p;
  ASSERT_TRUE(p.start(RINGFIRE_ACCOUNTS_BIN, {"--store-file", file, "--hash-opslimit", "1", "--hash-memlimit", "8192"}))
      << p.output();
  std::ifstream cmdline("/proc/" + std::to_string(p.pid()) + "/cmdline");
  const std::string shown((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_EQ(shown.find(secret), std::string::npos);
  EXPECT_NE(shown.find("--store-file"), std::string::npos);
  EXPECT_EQ(p.output().find(secret), std::string::npos);
}

// The shared waits against the ones in memory, step by step on one clock: the same rules.
TEST_F(AccountsPostgres, TheSharedWaitsFollowTheSameRulesAsTheOnesInMemory) {
  const std::string url = fresh_postgres_db("waits");
  accounts::PgSettings pg;
  pg.conninfo = url;
  auto pool = std::make_shared<accounts::PgPool>(pg);
  accounts::PostgresAccountStore migrated(pool, true);
  accounts::ThrottleSettings rules;
  rules.free_failures = 2;
  rules.first_wait_ms = 1000;
  rules.max_wait_ms = 8000;
  rules.forget_after_ms = 60000;
  accounts::PostgresLoginFailures shared(pool, rules);
  accounts::LoginThrottle memory(rules);
  enum class Do { attempt, withdraw, succeed };
  struct Step {
    int64_t at_ms;
    Do what;
    std::string name, address;
  };
  const Step steps[] = {
      {0, Do::attempt, "ada", "10.0.0.1"},     {10, Do::attempt, "ada", "10.0.0.1"},
      {20, Do::attempt, "ada", "10.0.0.1"},    {30, Do::attempt, "ada", "10.0.0.1"},   // waits start
      {40, Do::withdraw, "ada", "10.0.0.1"},   {50, Do::attempt, "ada", "10.0.0.1"},
      {60, Do::attempt, "ada", "10.0.0.2"},    {5000, Do::attempt, "ada", "10.0.0.1"},  // doubling
      {9000, Do::attempt, "ada", "10.0.0.1"},  {20000, Do::attempt, "ada", "10.0.0.1"}, // the cap
      {20010, Do::attempt, "bob", "10.0.0.1"}, {20020, Do::succeed, "bob", "10.0.0.1"},
      {90000, Do::attempt, "ada", "10.0.0.1"},  // quiet past the forget time: starts again
  };
  int waits_seen = 0;
  for (const Step& step : steps) {
    switch (step.what) {
      case Do::attempt:
        shared.attempted(step.name, step.address, step.at_ms);
        memory.attempted(step.name, step.address, step.at_ms);
        break;
      case Do::withdraw:
        shared.withdrawn(step.name, step.address);
        memory.withdrawn(step.name, step.address);
        break;
      case Do::succeed:
        shared.succeeded(step.name, step.address);
        memory.succeeded(step.name, step.address);
        break;
    }
    for (const char* name : {"ada", "bob"})
      for (const char* address : {"10.0.0.1", "10.0.0.2"})
        for (const int64_t later : {0, 500, 3000}) {
          const int64_t expected = memory.wait_ms(name, address, step.at_ms + later);
          waits_seen += expected > 0;
          EXPECT_EQ(shared.wait_ms(name, address, step.at_ms + later), expected)
              << "after the step at " << step.at_ms << " ms: " << name << " from " << address << " +" << later;
        }
  }
  EXPECT_GT(waits_seen, 10) << "the steps reach the waits";
  shared.forget_quiet(90000 + 60000);
  EXPECT_EQ(peek_int(url, "SELECT count(*) FROM login_failures"), 0) << "quiet pairs are forgotten";
}

TEST(AccountsStoreOptions, TheStoreIsAFileOrADatabaseAndBadSettingsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string db, postgres;  // what the settings hold afterwards; both empty: refused
  };
  const std::string comments = temp_db("store-options") + ".conn";
  std::ofstream(comments) << "# nothing but a comment\n\n";
  const std::string words = temp_db("store-options-words") + ".conn";
  std::ofstream(words) << "  host=db.example.net dbname=accounts user=svc password=hidden  \n";
  const Case cases[] = {
      {{"--store", "x.db"}, "x.db", ""},
      {{"--store", "postgres://svc@db.example.net/accounts"}, "ringfire-accounts.db", "postgres://svc@db.example.net/accounts"},
      {{"--store", "postgresql:///accounts?host=/run/pg"}, "ringfire-accounts.db", "postgresql:///accounts?host=/run/pg"},
      {{"--store-file", words}, "ringfire-accounts.db", "host=db.example.net dbname=accounts user=svc password=hidden"},
      {{"--store-file", comments}, "", ""},
      {{"--store-file", "/nonexistent/conn"}, "", ""},
      {{"--store", ""}, "", ""},
      {{"--store-pool", "1"}, "", ""},
      {{"--store-timeout-ms", "5"}, "", ""},
  };
  for (const Case& c : cases) {
    accounts::ServerSettings s;
    std::string error;
    std::vector<const char*> argv{"ringfire-accounts"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    const auto result = accounts::parse_account_options(int(argv.size()), argv.data(), s, error);
    if (c.db.empty()) {
      EXPECT_EQ(result, accounts::OptionsResult::Error) << c.args[0] << " " << c.args[1];
      EXPECT_NE(error.find(c.args[0]), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(result, accounts::OptionsResult::Run) << error;
    EXPECT_EQ(s.db, c.db);
    EXPECT_EQ(s.postgres, c.postgres);
  }
  EXPECT_EQ(accounts::describe_postgres("host=db.example.net dbname=accounts user=svc password=hidden"),
            "PostgreSQL dbname=accounts host=db.example.net user=svc");
  const std::string help = accounts::account_help_text();
  for (const char* name : {"--store", "--store-file", "--store-pool", "--store-timeout-ms"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace rf::test
