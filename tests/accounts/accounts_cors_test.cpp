// Calls from a web page of another origin (the browser build of the game): what a real service
// answers to each origin, with the origins it is told to allow, with none (the default) and with "*".
#include <gtest/gtest.h>

#include "account_options.h"
#include "accounts_fixture.h"

namespace rf::test {
namespace {

constexpr const char* kPlay = "https://play.example.org";
constexpr const char* kLocal = "http://127.0.0.1:8000";

accounts::ServerSettings serving(const std::string& db, std::vector<const char*> origins) {
  accounts::ServerSettings s = test_settings(db);
  std::vector<const char*> args{"ringfire-accounts"};
  for (const char* o : origins) {
    args.push_back("--cors-origin");
    args.push_back(o);
  }
  std::string error;
  EXPECT_EQ(accounts::parse_account_options(int(args.size()), args.data(), s, error), accounts::OptionsResult::Run)
      << error;
  s.port = 0;
  s.db = db;
  return s;
}

struct Case {
  const char* what;
  const char* method;
  const char* path;
  std::string origin;  // empty: no Origin header
  long status;
  std::string allow_origin;  // the expected Access-Control-Allow-Origin; empty: none at all
  bool vary;                 // Vary: Origin expected
};

void check(const ServerThread& server, const Case& c, const std::string& token = "") {
  SCOPED_TRACE(c.what);
  std::vector<std::string> extra;
  if (!c.origin.empty()) extra.push_back("Origin: " + c.origin);
  const bool preflight = std::string(c.method) == "OPTIONS";
  if (preflight) {
    extra.push_back("Access-Control-Request-Method: POST");
    extra.push_back("Access-Control-Request-Headers: authorization, content-type");
  }
  // A name of its own each time, so that the failed logins never reach the failure limits.
  static int logins = 0;
  const std::string body = std::string(c.path) == "/v1/login"
                               ? nlohmann::json{{"username", "nobody" + std::to_string(++logins)}, {"password", "wrongwrong"}}.dump()
                               : "{}";
  const HttpResult r = http(server.port(), c.method, c.path, preflight ? "" : body, token, "", extra);
  EXPECT_EQ(r.status, c.status) << r.headers;
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), c.allow_origin) << r.headers;
  EXPECT_EQ(r.header("Vary") == "Origin", c.vary) << r.headers;
  EXPECT_EQ(r.header("Access-Control-Allow-Credentials"), "") << "bearer tokens only, never cookies";
  const bool answered_preflight = preflight && r.status == 204;
  if (answered_preflight) {
    EXPECT_NE(r.header("Access-Control-Allow-Methods").find("PATCH"), std::string::npos) << r.headers;
    EXPECT_NE(r.header("Access-Control-Allow-Methods").find("POST"), std::string::npos) << r.headers;
    EXPECT_NE(r.header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos) << r.headers;
    EXPECT_NE(r.header("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos) << r.headers;
    EXPECT_EQ(r.header("Access-Control-Max-Age"), "600") << r.headers;
  } else {
    EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "") << "only an allowed preflight is told the methods";
  }
}

TEST(AccountsCors, OnlyTheNamedOriginsAreAnswered) {
  ServerThread server(serving(temp_db("cors-named"), {kPlay, kLocal}));
  const std::string token = [&] {
    server.enrol("corsuser", "password1");
    return server.log_in("corsuser", "password1");
  }();
  ASSERT_FALSE(token.empty());
  const std::vector<Case> cases = {
      {"a preflight of an allowed origin", "OPTIONS", "/v1/login", kPlay, 204, kPlay, true},
      {"a preflight of the other allowed origin", "OPTIONS", "/v1/me/data", kLocal, 204, kLocal, true},
      {"a preflight of another origin", "OPTIONS", "/v1/login", "https://evil.example.org", 405, "", true},
      {"an OPTIONS without an origin", "OPTIONS", "/v1/login", "", 405, "", true},
      {"a refused login from an allowed origin", "POST", "/v1/login", kPlay, 401, kPlay, true},
      {"a refused login from another origin", "POST", "/v1/login", "https://evil.example.org", 401, "", true},
      {"an authorised call from an allowed origin", "GET", "/v1/me", kLocal, 200, kLocal, true},
      {"an unknown path from an allowed origin", "GET", "/v1/nowhere", kPlay, 404, kPlay, true},
      {"the same host over http", "POST", "/v1/login", "http://play.example.org", 401, "", true},
      {"the same host with its port spelled out", "POST", "/v1/login", "https://play.example.org:443", 401, "", true},
      {"a suffix of an allowed host", "POST", "/v1/login", "https://play.example.org.evil.example", 401, "", true},
      {"an opaque origin", "POST", "/v1/login", "null", 401, "", true},
      {"a same-origin call without an Origin", "POST", "/v1/login", "", 401, "", true},
  };
  for (const Case& c : cases) check(server, c, std::string(c.path) == "/v1/me" ? token : "");
  // The exposed header lets the page read how long to wait.
  const HttpResult r = http(server.port(), "POST", "/v1/login", "{}", "", "", {std::string("Origin: ") + kPlay});
  EXPECT_NE(r.header("Access-Control-Expose-Headers").find("Retry-After"), std::string::npos) << r.headers;
}

TEST(AccountsCors, NoOriginNamedMeansNoCorsHeaderAndAStarMeansAny) {
  {
    ServerThread server(serving(temp_db("cors-none"), {}));
    for (const Case& c : std::vector<Case>{
             {"a preflight without origins named", "OPTIONS", "/v1/login", kPlay, 405, "", false},
             {"a login without origins named", "POST", "/v1/login", kPlay, 401, "", false},
         })
      check(server, c);
  }
  ServerThread server(serving(temp_db("cors-any"), {"*"}));
  for (const Case& c : std::vector<Case>{
           {"a preflight of any origin", "OPTIONS", "/v1/login", "https://anyone.example", 204, "*", true},
           {"a login of any origin", "POST", "/v1/login", "http://localhost:1234", 401, "*", true},
           {"no origin, no CORS answer", "POST", "/v1/login", "", 401, "", true},
       })
    check(server, c);
}

}  // namespace
}  // namespace rf::test
