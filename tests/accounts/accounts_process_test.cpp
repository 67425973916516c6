// ringfire-accounts as a process: every acknowledged write survives SIGKILL and a restart.
#include "accounts_fixture.h"
#include "tests/support/accounts_process.h"

namespace rf::test {
namespace {

// The service as a child process on `db` (a SQLite file or a PostgreSQL URL), with the cheapest hash costs and room for 200 hero keys.
bool start_on(AccountsProcess& p, const std::string& db) {
  return p.start(RINGFIRE_ACCOUNTS_BIN, {"--store", db, "--hash-opslimit", "1", "--hash-memlimit", "8192", "--hero-keys",
                                         "200", "--max-data-entries", "256", "--max-patch-entries", "256"});
}

HttpResult enrol(uint16_t port, const std::string& name) {
  return http(port, "POST", "/v1/register",
              nlohmann::json{{"username", name}, {"password", "password-" + name}, {"email", name + "@example.org"}}.dump());
}

// Gives an empty string when the answer holds no token, so callers test for empty instead of
// catching an exception.
std::string log_in(uint16_t port, const std::string& name) {
  const auto r = http(port, "POST", "/v1/login",
                      nlohmann::json{{"username", name}, {"password", "password-" + name}}.dump());
  const auto j = r.json();
  return j.is_object() && j.contains("token") ? j["token"].get<std::string>() : "";
}

class AccountsAsProcess : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsAsProcess, store_kinds(), store_name);

TEST_P(AccountsAsProcess, AcknowledgedWritesSurviveSigkill) {
  const std::string db = temp_db("kill");
  std::string token;
  int acknowledged_gold = -1;
  {
    AccountsProcess p;
    ASSERT_TRUE(start_on(p, db)) << p.output();
    ASSERT_EQ(enrol(p.port(), "kim").status, 201);
    token = log_in(p.port(), "kim");
    ASSERT_FALSE(token.empty());
    // Writes from several clients at once, so that some share a commit; the kill comes right after
    // the last answer. Each write adds its own hero key, so every acknowledged one can be found.
    std::vector<std::thread> writers;
    std::vector<int> last(4, -1);
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&, w] {
        for (int i = 0; i < 50; ++i) {
          const std::string key = "hero" + std::to_string(w * 50 + i);
          if (http(p.port(), "PATCH", "/v1/me/data", nlohmann::json{{key, 1}}.dump(), token).status == 200) last[w] = i;
        }
      });
    for (auto& t : writers) t.join();
    const auto r = http(p.port(), "PATCH", "/v1/me/data", R"({"gold":4321})", token);
    ASSERT_EQ(r.status, 200);
    acknowledged_gold = 4321;
    ASSERT_EQ(enrol(p.port(), "lee").status, 201);
    p.kill();
    for (int w = 0; w < 4; ++w) ASSERT_EQ(last[w], 49);
  }
  AccountsProcess again;
  ASSERT_TRUE(start_on(again, db)) << again.output();
  const auto me = http(again.port(), "GET", "/v1/me", "", token).json();
  ASSERT_TRUE(me.is_object());
  EXPECT_EQ(me["data"]["gold"], acknowledged_gold) << "the session and the data are both back";
  for (int k = 0; k < 200; ++k) EXPECT_EQ(me["data"]["hero" + std::to_string(k)], 1) << k;
  EXPECT_FALSE(log_in(again.port(), "lee").empty()) << "the last registration is kept";
  EXPECT_EQ(enrol(again.port(), "lee").status, 409);
}

}  // namespace
}  // namespace rf::test
