// The account service over real HTTP on loopback: accounts, sessions, data, refusals, resets.
#include <regex>

#include "accounts_fixture.h"
#include "store_peek.h"
#include "tests/support/wait_until.h"

namespace rf::test {
namespace {

using nlohmann::json;

class AccountsService : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsService, store_kinds(), store_name);

TEST_P(AccountsService, RegisterLogInReadAndMergeData) {
  ServerThread s(test_settings(temp_db("basic")));
  HttpResult r = s.enrol("alice", "correct horse");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json()["username"], "alice");
  const int64_t id = r.json()["id"].get<int64_t>();
  EXPECT_EQ(s.enrol("ALICE", "another one").status, 409) << "names are unique regardless of case";

  r = s.call("POST", "/v1/login", R"({"username":"alice","password":"correct horse"})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json login = r.json();
  EXPECT_EQ(login["id"], id);
  EXPECT_EQ(login["presence"], "Playing");
  EXPECT_EQ(login["data"], json::object());
  const std::string token = login["token"].get<std::string>();
  EXPECT_EQ(token.size(), 64u) << "256 random bits, hex";

  r = s.call("PATCH", "/v1/me/data", R"({"gold":700,"hero7":1})", token);
  ASSERT_EQ(r.status, 200) << r.body;
  r = s.call("PATCH", "/v1/me/data", R"({"gold":650,"hero9":1})", token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"], (json{{"gold", 650}, {"hero7", 1}, {"hero9", 1}})) << "merged by key";

  // A second login (another device) sees the same data; both sessions stay live.
  const std::string second = s.log_in("alice", "correct horse");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, token);
  r = s.call("GET", "/v1/me", "", second);
  EXPECT_EQ(r.json()["data"]["gold"], 650);
  EXPECT_EQ(s.call("GET", "/v1/me", "", token).status, 200);
}

TEST_P(AccountsService, EveryDataAccessNeedsItsOwnLiveSession) {
  ServerThread s(test_settings(temp_db("auth")));
  ASSERT_EQ(s.enrol("alice", "password-a").status, 201);
  ASSERT_EQ(s.enrol("bob", "password-b").status, 201);
  const std::string alice = s.log_in("alice", "password-a");
  const std::string bob = s.log_in("bob", "password-b");
  ASSERT_FALSE(alice.empty());
  ASSERT_FALSE(bob.empty());
  ASSERT_EQ(s.call("PATCH", "/v1/me/data", R"({"gold":5})", bob).status, 200);

  std::string forged = alice;
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  for (const std::string& token : {std::string(), std::string("x"), forged, alice.substr(0, 63), alice + "0"}) {
    EXPECT_EQ(s.call("GET", "/v1/me", "", token).status, 401) << token;
    EXPECT_EQ(s.call("PATCH", "/v1/me/data", R"({"gold":1})", token).status, 401) << token;
  }
  // Each token reaches its own account only.
  EXPECT_EQ(s.call("PATCH", "/v1/me/data", R"({"gold":999})", alice).json()["username"], "alice");
  EXPECT_EQ(s.call("GET", "/v1/me", "", bob).json()["data"]["gold"], 5);

  ASSERT_EQ(s.call("POST", "/v1/logout", "{}", alice).status, 200);
  EXPECT_EQ(s.call("GET", "/v1/me", "", alice).status, 401) << "a logged-out session is gone";
  EXPECT_EQ(s.call("POST", "/v1/logout", "{}", alice).status, 401);
  EXPECT_EQ(s.call("GET", "/v1/me", "", bob).status, 200);

  const HttpResult wrong = s.call("POST", "/v1/login", R"({"username":"bob","password":"password-a"})");
  const HttpResult unknown = s.call("POST", "/v1/login", R"({"username":"nobody","password":"password-a"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, unknown.body) << "a wrong password and an unknown name answer alike";
  EXPECT_EQ(wrong.body.find("password-a"), std::string::npos);
}

TEST_P(AccountsService, BadInputIsA400WithItsCode) {
  ServerThread s(test_settings(temp_db("bad")));
  ASSERT_EQ(s.enrol("carol", "password-c").status, 201);
  const std::string token = s.log_in("carol", "password-c");
  ASSERT_FALSE(token.empty());
  std::string deep;
  for (int i = 0; i < 60000; ++i) deep += "[";
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"POST", "/v1/register", "", 400, "bad_json"},
      {"POST", "/v1/register", "{", 400, "bad_json"},
      {"POST", "/v1/register", "[1,2]", 400, "bad_json"},
      {"POST", "/v1/register", deep, 400, "too_deep"},
      {"POST", "/v1/register", R"({"username":"x y z","password":"password1","email":"e"})", 400, "bad_username"},
      {"POST", "/v1/register", R"({"username":"a","password":"password1","email":"e"})", 400, "bad_username"},
      {"POST", "/v1/register", R"({"username":"dave","password":"short","email":"e"})", 400, "bad_password"},
      {"POST", "/v1/register", R"({"username":"dave","password":1,"email":"e"})", 400, "bad_field"},
      {"POST", "/v1/login", R"({"username":"carol"})", 400, "bad_field"},
      {"POST", "/v1/login", "\xff\xfe", 400, "bad_json"},
      {"PATCH", "/v1/me/data", R"({"gold":1e400})", 400, "bad_json"},
      {"GET", "/v1/nowhere", "", 404, "not_found"},
      {"DELETE", "/v1/me", "", 405, "method_not_allowed"},
  };
  for (const Case& c : cases) {
    const HttpResult r = s.call(c.method, c.path, c.body, token);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80) << " -> " << r.body;
    EXPECT_EQ(r.error(), c.code) << c.body.substr(0, 80);
    EXPECT_TRUE(r.json().contains("message")) << r.body;
  }
}

TEST_P(AccountsService, EmailIsOptionalAndMustLookLikeAnAddress) {
  ServerThread s(test_settings(temp_db("email")));
  int n = 0;
  auto enrol_with = [&](const json& email) {
    json body{{"username", "user" + std::to_string(++n)}, {"password", "password-u"}};
    if (!email.is_discarded()) body["email"] = email;
    return s.call("POST", "/v1/register", body.dump());
  };
  for (const json& good : {json(json::value_t::discarded), json(nullptr), json(""), json("a@b.co"),
                           json("first.last+tag@mail.example.org"), json("用户@例子.中国"), json("o'neil@x-y.io")}) {
    const HttpResult r = enrol_with(good);
    EXPECT_EQ(r.status, 201) << good.dump() << " -> " << r.body;
  }
  const std::vector<std::string> bad = {
      "e", "a@b", "@b.com", "a@", "a@@b.com", "a@b@c.com", "a b@c.com", " a@b.com", "a@b.com\r\nBcc: x@y.com",
      "a@b.com\n", "a\u0001@b.com", "<a@b.com>", "a@b.com>", "\"a\"@b.com", "a@.com", "a@com.", "a@b..com",
      "a,b@c.com", "a@b.c\u00a0m", "a\u200b@b.com", std::string(243, 'a') + "@example.org"};
  for (const std::string& address : bad) {
    const HttpResult r = enrol_with(json(address));
    EXPECT_EQ(r.status, 400) << address;
    EXPECT_EQ(r.error(), "bad_email") << address;
  }
  EXPECT_EQ(enrol_with(json(std::string(242, 'a') + "@example.org")).status, 201) << "254 bytes";
  EXPECT_EQ(enrol_with(json(5)).error(), "bad_field");
}

TEST_P(AccountsService, OnlyValuesTheGameCanHoldAreKept) {
  auto settings = test_settings(temp_db("values"));
  settings.api.hero_keys = 12;
  ServerThread s(settings);
  ASSERT_EQ(s.enrol("carl", "password-c").status, 201);
  const std::string token = s.log_in("carl", "password-c");
  ASSERT_EQ(s.call("PATCH", "/v1/me/data", R"({"gold":700,"hero7":1})", token).status, 200);
  struct Case {
    std::string body, code, key;
  };
  const std::vector<Case> cases = {
      {R"({"gold":-5})", "bad_value", "gold"},
      {R"({"gold":1000000000})", "bad_value", "gold"},
      {R"({"gold":2147483648})", "bad_value", "gold"},
      {R"({"gold":-2147483649})", "bad_value", "gold"},
      {R"({"gold":18446744073709551616})", "bad_value", "gold"},
      {R"({"gold":1.5})", "bad_value", "gold"},
      {R"({"gold":"7"})", "bad_value", "gold"},
      {R"({"gold":true})", "bad_value", "gold"},
      {R"({"gold":null})", "bad_value", "gold"},
      {R"({"gold":{"a":1}})", "bad_value", "gold"},
      {R"({"hero3":2})", "bad_value", "hero3"},
      {R"({"hero3":-1})", "bad_value", "hero3"},
      {R"({"gold":5,"hero11":1,"hero12":1})", "unknown_key", "hero12"},
      {R"({"hero01":1})", "unknown_key", "hero01"},
      {R"({"hero":1})", "unknown_key", "hero"},
      {R"({"hero-1":1})", "unknown_key", "hero-1"},
      {R"({"Gold":1})", "unknown_key", "Gold"},
      {R"({"":1})", "unknown_key", ""},
      {R"({"a b":1})", "unknown_key", "a b"},
      {R"({"黄金":1})", "unknown_key", "黄金"},
      {R"({"gold":5,"level":3})", "unknown_key", "level"},
  };
  for (const Case& c : cases) {
    const HttpResult r = s.call("PATCH", "/v1/me/data", c.body, token);
    EXPECT_EQ(r.status, 400) << c.body << " -> " << r.body;
    EXPECT_EQ(r.error(), c.code) << c.body;
    const auto j = r.json();
    ASSERT_TRUE(j.contains("key")) << r.body;
    EXPECT_EQ(j["key"], c.key) << c.body;
    EXPECT_NE(j["message"].get<std::string>().find("\"" + c.key + "\""), std::string::npos) << r.body;
  }
  EXPECT_EQ(s.call("GET", "/v1/me", "", token).json()["data"], (json{{"gold", 700}, {"hero7", 1}}))
      << "nothing of a refused update is written";
  const HttpResult edges = s.call("PATCH", "/v1/me/data", R"({"gold":999999999,"hero0":0,"hero11":1})", token);
  ASSERT_EQ(edges.status, 200) << edges.body;
  EXPECT_EQ(edges.json()["data"], (json{{"gold", 999999999}, {"hero0", 0}, {"hero7", 1}, {"hero11", 1}}));
  EXPECT_EQ(s.call("PATCH", "/v1/me/data", R"({"gold":0})", token).json()["data"]["gold"], 0);

  // An account that would hold more entries than allowed: refused whole.
  auto tight = test_settings(temp_db("values-tight"));
  tight.api.max_data_entries = 3;
  ServerThread t(tight);
  ASSERT_EQ(t.enrol("cleo", "password-c").status, 201);
  const std::string cleo = t.log_in("cleo", "password-c");
  ASSERT_EQ(t.call("PATCH", "/v1/me/data", R"({"gold":1,"hero1":1,"hero2":1})", cleo).status, 200);
  const HttpResult over = t.call("PATCH", "/v1/me/data", R"({"gold":100,"hero3":1})", cleo);
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.error(), "too_many_entries");
  EXPECT_EQ(t.call("GET", "/v1/me", "", cleo).json()["data"]["gold"], 1);
}

TEST_P(AccountsService, FailedLoginsWaitPerNameAndAddress) {
  auto settings = test_settings(temp_db("limit"));
  settings.api.login_throttle.first_wait_ms = 600000;
  settings.api.login_throttle.max_wait_ms = 600000;
  ServerThread s(settings);
  ASSERT_EQ(s.enrol("erin", "password-e").status, 201);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(s.call("POST", "/v1/login", R"({"username":"erin","password":"guess"})").status, 401);
  const HttpResult limited = s.call("POST", "/v1/login", R"({"username":"Erin","password":"password-e"})");
  EXPECT_EQ(limited.status, 429) << "even the right password waits out the pair's wait";
  EXPECT_EQ(limited.error(), "slow_down");
  EXPECT_EQ(limited.json()["retry_after"], 600);
  EXPECT_EQ(limited.header("Retry-After"), "600");
  for (int i = 0; i < 4; ++i) s.call("POST", "/v1/login", R"({"username":"ghost","password":"guess"})");
  const HttpResult ghost = s.call("POST", "/v1/login", R"({"username":"ghost","password":"guess"})");
  EXPECT_EQ(ghost.body, limited.body) << "unknown names wait the same way";
  EXPECT_EQ(ghost.header("Retry-After"), "600");
  EXPECT_EQ(s.enrol("frank", "password-f").status, 201);
  EXPECT_FALSE(s.log_in("frank", "password-f").empty()) << "other accounts from the same address are not affected";
}

TEST_P(AccountsService, InventedNamesFromOneAddressDoNotShutOutItsOtherPlayers) {
  // Everyone behind one proxy shares its address; loopback stands for it here.
  ServerThread s(test_settings(temp_db("proxy")));
  ASSERT_EQ(s.enrol("rita", "password-r").status, 201);
  for (int i = 0; i < 31; ++i) {
    const HttpResult r = s.call("POST", "/v1/login",
                                json{{"username", "made-up-" + std::to_string(i)}, {"password", "guess-guess"}}.dump());
    EXPECT_EQ(r.status, 401) << i << ": " << r.body;
  }
  EXPECT_FALSE(s.log_in("rita", "password-r").empty()) << "a correct login behind the same address gets in";
}

TEST_P(AccountsService, DataStoredBeforeValuesWereCheckedComesBackAsAValidUpdate) {
  const std::string db = temp_db("legacy-data");
  int64_t id = 0;
  {
    ServerThread s(test_settings(db));
    const HttpResult r = s.enrol("otto", "password-o");
    ASSERT_EQ(r.status, 201);
    id = r.json()["id"].get<int64_t>();
  }
  {
    // What an older service let an account hold.
    const std::string rows = "INSERT INTO account_data VALUES(" + std::to_string(id) + ", 'gold', -5), (" +
                             std::to_string(id) + ", 'hero7', 2), (" + std::to_string(id) + ", 'k1', 9), (" +
                             std::to_string(id) + ", 'hero999', 1)";
    std::string why;
    ASSERT_TRUE(store_execute(db, rows, why)) << why;
  }
  ServerThread s(test_settings(db));
  const std::string token = s.log_in("otto", "password-o");
  const HttpResult me = s.call("GET", "/v1/me", "", token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["data"], (json{{"gold", 0}, {"hero7", 1}}));
  const HttpResult again = s.call("PATCH", "/v1/me/data", me.json()["data"].dump(), token);
  EXPECT_EQ(again.status, 200) << "the client can upload what it was given: " << again.body;
}

TEST_P(AccountsService, PasswordResetIsSingleUseAndAnswersAlike) {
  const std::string db = temp_db("reset");
  ServerThread s(test_settings(db));
  ASSERT_EQ(s.enrol("gina", "old-password").status, 201);
  const std::string old_session = s.log_in("gina", "old-password");
  const HttpResult known = s.call("POST", "/v1/password-reset", R"({"username":"gina"})");
  const HttpResult unknown = s.call("POST", "/v1/password-reset", R"({"username":"nobody"})");
  EXPECT_EQ(known.status, 202);
  EXPECT_EQ(known.body, unknown.body);
  EXPECT_EQ(s.call("POST", "/v1/password-reset", R"({"name":"gina"})").status, 400);

  // Without an SMTP server the delivery waits in the outbox; the code itself is stored only hashed.
  std::string message;
  ASSERT_TRUE(wait_until([&] { return peek_int(db, "SELECT count(*) FROM outbox") >= 1; }));
  EXPECT_EQ(peek_int(db, "SELECT count(*) FROM outbox"), 1) << "only the existing account gets a message";
  EXPECT_EQ(store_query(db, "SELECT recipient FROM outbox"), "gina@example.org");
  message = store_query(db, "SELECT message FROM outbox").value_or("");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(message, found, std::regex("\\b[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}\\b"))) << message;
  const std::string code = found.str();

  const std::string confirm = json{{"username", "gina"}, {"code", code}, {"password", "new-password"}}.dump();
  ASSERT_EQ(s.call("POST", "/v1/password-reset/confirm", confirm).status, 200);
  EXPECT_EQ(s.call("POST", "/v1/password-reset/confirm", confirm).error(), "invalid_code") << "single use";
  EXPECT_TRUE(s.log_in("gina", "old-password").empty());
  EXPECT_FALSE(s.log_in("gina", "new-password").empty());
  EXPECT_EQ(s.call("GET", "/v1/me", "", old_session).status, 401) << "a reset ends the old sessions";
}

TEST_P(AccountsService, MetricsPageCountsOnItsOwnPort) {
  auto settings = test_settings(temp_db("metrics"));
  settings.metrics_on = true;
  ServerThread s(settings);
  const uint16_t metrics = s.server().metrics_port();
  ASSERT_NE(metrics, 0);
  ASSERT_NE(metrics, s.port());
  s.enrol("hana", "password-h");
  const HttpResult page = http(metrics, "GET", "/metrics");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("ringfire_accounts_registrations_total 1"), std::string::npos) << page.body;
  EXPECT_EQ(http(metrics, "GET", "/v1/me").status, 404);
  EXPECT_EQ(s.call("GET", "/metrics").status, 404) << "the API port serves no metrics";
}

}  // namespace
}  // namespace rf::test
