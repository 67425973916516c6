// Behind a reverse proxy: whose forwarding headers are believed, which hop is the client, and that
// the limits then count each player behind the proxy on their own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "tests/support/raw_tcp.h"
#include "accounts_fixture.h"
#include "forwarded_client.h"
#include "trusted_proxies.h"

namespace rf::test {
namespace {

using accounts::ForwardingHeaders;
using accounts::TrustedProxies;
using nlohmann::json;

TrustedProxies trusted(std::initializer_list<const char*> networks) {
  TrustedProxies t;
  for (const char* n : networks) {
    std::string error;
    EXPECT_TRUE(t.add(n, error)) << n << ": " << error;
  }
  return t;
}

boost::asio::ip::address ip(const char* text) { return boost::asio::ip::make_address(text); }

TEST(AccountsProxy, NetworksAreParsedStrictlyAndMatchEitherSpelling) {
  for (const char* bad : {"", "/8", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/8x", "10.0.0.0/-1", "10.0.0.1/8",
                          "::/129", "example.org", "10.0.0.0 /8", "fe80::1%lo/128"}) {
    TrustedProxies t;
    std::string error;
    EXPECT_FALSE(t.add(bad, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << "the error names what was given: " << error;
  }
  const TrustedProxies t = trusted({"10.0.0.0/8", "192.0.2.1", "2001:db8::/32", "172.16.0.0/12"});
  struct Case {
    const char* address;
    bool in;
  } cases[] = {
      {"10.255.1.2", true},        {"11.0.0.1", false},          {"192.0.2.1", true},
      {"192.0.2.2", false},        {"2001:db8:ab::1", true},     {"2001:db9::1", false},
      {"::ffff:10.1.2.3", true},   {"::ffff:11.1.2.3", false},   {"172.31.255.255", true},
      {"172.32.0.0", false},       {"::a00:1", false},  // 10.0.0.1 as an IPv4-compatible v6 is another address
  };
  for (const Case& c : cases) EXPECT_EQ(t.contains(ip(c.address)), c.in) << c.address;
  EXPECT_TRUE(trusted({"0.0.0.0/0"}).contains(ip("203.0.113.9")));
  EXPECT_FALSE(trusted({"0.0.0.0/0"}).contains(ip("2001:db8::1"))) << "each family has its own networks";
  EXPECT_FALSE(TrustedProxies().contains(ip("127.0.0.1"))) << "none by default";
}

TEST(AccountsProxy, OnlyATrustedPeerNamesTheClientAndOnlyItsOwnHopCounts) {
  const TrustedProxies t = trusted({"10.0.0.0/8", "2001:db8:1::/48"});
  const std::optional<std::string> none;
  struct Case {
    const char* what;
    const char* peer;
    std::optional<std::string> xff, forwarded;
    const char* client;
  } cases[] = {
      {"untrusted peer, X-Forwarded-For ignored", "198.51.100.7", "203.0.113.9", none, "198.51.100.7"},
      {"untrusted peer, Forwarded ignored", "198.51.100.7", none, "for=203.0.113.9", "198.51.100.7"},
      {"untrusted IPv6 peer", "2001:db8:2::1", "203.0.113.9", none, "2001:db8:2::1"},
      {"trusted peer without headers", "10.0.0.5", none, none, "10.0.0.5"},
      {"trusted peer, one hop", "10.0.0.5", "203.0.113.9", none, "203.0.113.9"},
      {"spoofed chain: the client's own entries stand left", "10.0.0.5", "6.6.6.6, 1.1.1.1,203.0.113.9", none,
       "203.0.113.9"},
      {"two trusted proxies in a row", "10.0.0.5", "6.6.6.6, 203.0.113.9, 10.1.1.1", none, "203.0.113.9"},
      {"every hop trusted: the leftmost", "10.0.0.5", "10.9.9.9, 10.1.1.1", none, "10.9.9.9"},
      {"a garbage hop stops the walk at the proxy before it", "10.0.0.5", "203.0.113.9, not-an-address", none,
       "10.0.0.5"},
      {"garbage left of the client is never reached", "10.0.0.5", "<script>, 300.1.1.1, 203.0.113.9", none,
       "203.0.113.9"},
      {"an empty header", "10.0.0.5", "", none, "10.0.0.5"},
      {"empty entries are skipped", "10.0.0.5", " , 203.0.113.9 ,", none, "203.0.113.9"},
      {"IPv4 with a port", "10.0.0.5", "203.0.113.9:5555", none, "203.0.113.9"},
      {"IPv6 in canonical form", "10.0.0.5", "2001:DB8:FFFF:0:0:0:0:1", none, "2001:db8:ffff::1"},
      {"IPv6 bracketed with a port", "10.0.0.5", "[2001:db8:ffff::1]:4711", none, "2001:db8:ffff::1"},
      {"IPv4 mapped in IPv6 is IPv4", "10.0.0.5", "::ffff:203.0.113.9", none, "203.0.113.9"},
      {"a mapped trusted peer (dual-stack socket)", "::ffff:10.0.0.5", "203.0.113.9", none, "203.0.113.9"},
      {"a trusted IPv6 peer", "2001:db8:1::2", "198.51.100.1", none, "198.51.100.1"},
      {"a zone is no client address", "10.0.0.5", "fe80::1%eth0", none, "10.0.0.5"},
      {"bad brackets", "10.0.0.5", "[203.0.113.9]", none, "10.0.0.5"},
      {"Forwarded, one element", "10.0.0.5", none, "for=203.0.113.9;proto=https;by=10.0.0.5", "203.0.113.9"},
      {"Forwarded, quoted IPv6, any case, two hops", "10.0.0.5", none,
       "For=\"[2001:db8:ffff::1]:4711\";proto=https, for=10.1.1.1", "2001:db8:ffff::1"},
      {"Forwarded, a spoofed element stands left", "10.0.0.5", none, "for=6.6.6.6, for=203.0.113.9", "203.0.113.9"},
      {"Forwarded, for=unknown", "10.0.0.5", none, "for=unknown", "10.0.0.5"},
      {"Forwarded, an obfuscated hop", "10.0.0.5", none, "for=_hidden", "10.0.0.5"},
      {"Forwarded, an element without for=", "10.0.0.5", none, "proto=https", "10.0.0.5"},
      {"Forwarded, commas and semicolons inside quotes", "10.0.0.5", none, "ext=\"a,b;c\";for=203.0.113.9",
       "203.0.113.9"},
      {"Forwarded, an unterminated quote", "10.0.0.5", none, "for=\"203.0.113.9", "10.0.0.5"},
      {"both headers agree", "10.0.0.5", "203.0.113.9", "for=203.0.113.9", "203.0.113.9"},
      {"both headers disagree: the one the client wrote makes neither count", "10.0.0.5", "203.0.113.9",
       "for=6.6.6.6", "10.0.0.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(accounts::client_address(ip(c.peer), ForwardingHeaders{c.xff, c.forwarded}, t), c.client) << c.what;
}

class AccountsProxyService : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsProxyService, store_kinds(), store_name);

TEST_P(AccountsProxyService, BehindATrustedProxyEachPlayerHasTheirOwnLimits) {
  auto settings = test_settings(temp_db("proxy-limits"));
  std::string error;
  ASSERT_TRUE(settings.trusted_proxies.add("127.0.0.1", error)) << error;
  settings.api.login_throttle.free_failures = 0;
  settings.api.login_throttle.first_wait_ms = 600000;
  settings.api.registrations_per_address = {1, 600000};
  ServerThread s(settings);
  auto from = [&](const char* source, const char* client, const std::string& path, const json& body) {
    return http(s.port(), "POST", path, body.dump(), "", source, {std::string("X-Forwarded-For: ") + client});
  };
  const json right{{"username", "erin"}, {"password", "password-e"}}, wrong{{"username", "erin"}, {"password", "nope"}};
  ASSERT_EQ(from("127.0.0.1", "203.0.113.1", "/v1/register", right).status, 201);
  EXPECT_EQ(from("127.0.0.1", "203.0.113.1", "/v1/register", {{"username", "other"}, {"password", "password-o"}}).status,
            429)
      << "the client's registration bucket is spent";
  EXPECT_EQ(from("127.0.0.1", "203.0.113.2", "/v1/register", {{"username", "other"}, {"password", "password-o"}}).status,
            201)
      << "another player behind the proxy has a bucket of their own";

  EXPECT_EQ(from("127.0.0.1", "203.0.113.1", "/v1/login", wrong).status, 401);
  const HttpResult waiting = from("127.0.0.1", "203.0.113.1", "/v1/login", right);
  EXPECT_EQ(waiting.status, 429) << "the failing client waits";
  EXPECT_EQ(from("127.0.0.1", "203.0.113.2", "/v1/login", right).status, 200) << "the next player does not";
  EXPECT_EQ(from("127.0.0.2", "203.0.113.1", "/v1/login", right).status, 200)
      << "an untrusted peer's header is not believed: it is counted as itself";
  EXPECT_EQ(from("127.0.0.2", "203.0.113.1", "/v1/login", wrong).status, 401);
  EXPECT_EQ(from("127.0.0.2", "203.0.113.3", "/v1/login", right).status, 429)
      << "and claiming another client does not let it out of its own wait";

  // Two header lines are one list, in order: the proxy's own entry is the last line's.
  EXPECT_EQ(http(s.port(), "POST", "/v1/login", wrong.dump(), "", "127.0.0.1",
                 {"X-Forwarded-For: 203.0.113.4", "X-Forwarded-For: 203.0.113.5"})
                .status,
            401);
  EXPECT_EQ(from("127.0.0.1", "203.0.113.5", "/v1/login", right).status, 429) << "the failure was the last line's";
  EXPECT_EQ(from("127.0.0.1", "203.0.113.4", "/v1/login", right).status, 200);
}

TEST_P(AccountsProxyService, AProxyIsNotCappedPerAddressAndACappedPeerIsToldWhy) {
  auto settings = test_settings(temp_db("proxy-cap"));
  std::string error;
  ASSERT_TRUE(settings.trusted_proxies.add("127.0.0.1", error)) << error;
  settings.max_connections_per_address = 2;
  ServerThread s(settings);
  std::vector<int> held;
  for (int i = 0; i < 6; ++i) held.push_back(connect_loopback(s.port(), "127.0.0.1"));
  EXPECT_EQ(http(s.port(), "POST", "/v1/register", json{{"username", "zoe"}, {"password", "password-z"}}.dump(), "",
                 "127.0.0.1")
                .status,
            201)
      << "the proxy's seventh connection is served";
  for (int i = 0; i < 2; ++i) held.push_back(connect_loopback(s.port(), "127.0.0.2"));
  const int extra = connect_loopback(s.port(), "127.0.0.2");
  ASSERT_GE(extra, 0);
  const std::string request = "GET /v1/me HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(extra, request.data(), request.size(), MSG_NOSIGNAL);
  bool closed = false;
  const std::string answer = read_until_closed(extra, closed);
  ::close(extra);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
  EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("too_many_connections"), std::string::npos) << answer;
  EXPECT_TRUE(closed) << "and then closed";
  for (const int fd : held)
    if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace rf::test
