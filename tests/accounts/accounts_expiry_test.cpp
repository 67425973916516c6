// Sessions and reset tokens expire: the request handling on its own clock, without sockets.
#include "accounts_inproc.h"

namespace rf::test {
namespace {

using namespace rf::accounts;

ApiSettings cheap() { return cheap_api(); }

TEST(AccountsExpiry, SessionsEndAtTheirLifetime) {
  Api a(cheap());
  ASSERT_EQ(a.call("POST", "/v1/register", R"({"username":"olga","password":"password-o","email":"o@example.org"})").status, 201);
  const auto login = nlohmann::json::parse(a.call("POST", "/v1/login", R"({"username":"olga","password":"password-o"})").body);
  const std::string token = login["token"];
  a.now_ms += 599'000;
  EXPECT_EQ(a.call("GET", "/v1/me", "", token).status, 200);
  a.now_ms += 2'000;
  EXPECT_EQ(a.call("GET", "/v1/me", "", token).status, 401);
  EXPECT_EQ(a.call("PATCH", "/v1/me/data", R"({"gold":1})", token).status, 401);
  a.api.maintain();
  a.store.commit();
  EXPECT_EQ(a.call("GET", "/v1/me", "", token).status, 401);
}

TEST(AccountsExpiry, RefreshTokensLastTheirLifetimeFromTheLastRefresh) {
  ApiSettings s = cheap();
  s.refresh_ttl_s = 3600;
  Api a(s);
  ASSERT_EQ(a.call("POST", "/v1/register", R"({"username":"olga","password":"password-o","email":"o@example.org"})").status, 201);
  auto login = nlohmann::json::parse(a.call("POST", "/v1/login", R"({"username":"olga","password":"password-o"})").body);
  EXPECT_EQ(login["refresh_expires_in"], 3600);
  auto renew = [&a](const nlohmann::json& from) {
    return a.call("POST", "/v1/session/refresh", nlohmann::json{{"refresh", from["refresh"]}}.dump());
  };
  // Each refresh starts a new lifetime, so a player who comes back within it stays logged in.
  for (int run = 0; run < 3; ++run) {
    a.now_ms += 3599'000;
    const ApiResponse r = renew(login);
    ASSERT_EQ(r.status, 200) << "run " << run << ": " << r.body;
    login = nlohmann::json::parse(r.body);
  }
  a.now_ms += 3601'000;
  const ApiResponse late = renew(login);
  EXPECT_EQ(late.status, 401);
  EXPECT_NE(late.body.find("invalid_refresh"), std::string::npos);
  a.api.maintain();
  a.store.commit();
  EXPECT_EQ(renew(login).status, 401) << "purged, still refused";
}

TEST(AccountsExpiry, HashRequestsPerAddressAreLimited) {
  ApiSettings s = cheap();
  s.hash_requests_per_address = {2, 5000};
  Api a(s);
  auto login = [&a](int i) {  // other names each time: the pair's own waits stay out of it
    return a.call("POST", "/v1/login", "{\"username\":\"nobody" + std::to_string(i) + "\",\"password\":\"password-x\"}");
  };
  EXPECT_EQ(login(1).status, 401);
  EXPECT_EQ(login(2).status, 401);
  const ApiResponse limited = login(3);
  EXPECT_EQ(limited.status, 429);
  EXPECT_NE(limited.body.find("rate_limited"), std::string::npos);
  EXPECT_EQ(limited.retry_after_s, 5u) << "the bucket's real wait";
  a.now_ms += 2000;
  EXPECT_EQ(login(4).retry_after_s, 3u) << "less what has passed";
  a.now_ms += 2999;
  EXPECT_EQ(login(5).retry_after_s, 1u) << "rounded up, never shorter than the real wait";
  a.now_ms += 1;
  EXPECT_EQ(login(6).status, 401) << "the bucket refills";
}

TEST(AccountsExpiry, AFullTableOfBucketsWaitsForTheFirstToRefill) {
  RateLimiter limiter({2, 1000}, 16);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(limiter.spend("key" + std::to_string(i), i * 10));
  EXPECT_FALSE(limiter.spend("new", 500)) << "no bucket has refilled: a new key is refused";
  EXPECT_EQ(limiter.wait_ms("new", 500), 1500) << "key0 is full again at 2000 and may then be forgotten";
  EXPECT_EQ(limiter.wait_ms("key15", 500), 650) << "a tracked key waits for its next token";
  EXPECT_FALSE(limiter.spend("new", 1999));
  EXPECT_TRUE(limiter.spend("new", 2000));
}

}  // namespace
}  // namespace rf::test
