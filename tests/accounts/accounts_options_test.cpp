// The service's command line: every limit is a setting shown with its default; bad values are refused
// naming their option.
#include <gtest/gtest.h>

#include "account_options.h"

namespace rf::test {
namespace {

using accounts::OptionsResult;

// The arguments are taken by value so that the program name can go in front, where a real argv has
// it. The settings are written in place, so a second call with the same `s` starts from what the
// first one left.
OptionsResult parse(std::vector<const char*> args, accounts::ServerSettings& s, std::string& error) {
  args.insert(args.begin(), "ringfire-accounts");
  return accounts::parse_account_options(int(args.size()), args.data(), s, error);
}

TEST(AccountsOptions, DefaultsAreSafeAndValuesAreTaken) {
  accounts::ServerSettings s;
  std::string error;
  ASSERT_EQ(parse({}, s, error), OptionsResult::Run) << error;
  EXPECT_EQ(s.bind, "127.0.0.1");
  EXPECT_FALSE(s.metrics_on);
  EXPECT_EQ(s.max_body_bytes, 64u * 1024);
  EXPECT_GE(s.api.hash_opslimit, 3u) << "at least libsodium's MODERATE";
  EXPECT_GE(s.api.hash_memlimit, size_t(256) << 20);
  ASSERT_EQ(parse({"--port", "0", "--metrics-port", "9780", "--db", "x.db", "--hash-threads", "4"}, s, error),
            OptionsResult::Run)
      << error;
  EXPECT_TRUE(s.metrics_on);
  EXPECT_EQ(s.metrics_port, 9780);
  EXPECT_EQ(s.db, "x.db");
  EXPECT_EQ(s.hash_threads, 4u);
  EXPECT_TRUE(s.mail.smtp_host.empty()) << "no mail server unless one is named";
  ASSERT_EQ(parse({"--smtp", "mail.example.org:2525", "--mail-from", "noreply@example.org"}, s, error), OptionsResult::Run)
      << error;
  EXPECT_EQ(s.mail.smtp_host, "mail.example.org");
  EXPECT_EQ(s.mail.smtp_port, 2525);
  EXPECT_EQ(s.mail.from, "noreply@example.org");
  ASSERT_EQ(parse({"--smtp", "[::1]:25"}, s, error), OptionsResult::Run) << error;
  EXPECT_EQ(s.mail.smtp_host, "::1");
  EXPECT_TRUE(s.trusted_proxies.empty()) << "no proxy is believed unless named";
  accounts::ServerSettings proxied;
  ASSERT_EQ(parse({"--trusted-proxy", "10.0.0.0/8", "--port", "0", "--trusted-proxy", "::1"}, proxied, error),
            OptionsResult::Run)
      << error;
  EXPECT_TRUE(proxied.trusted_proxies.contains(boost::asio::ip::make_address("10.2.3.4")));
  EXPECT_TRUE(proxied.trusted_proxies.contains(boost::asio::ip::make_address("::1")));
  EXPECT_FALSE(proxied.trusted_proxies.contains(boost::asio::ip::make_address("127.0.0.1")));
}

TEST(AccountsOptions, BadValuesNameTheirOption) {
  const std::vector<std::vector<const char*>> bad = {
      {"--port", "65536"},          {"--port", "-1"},          {"--port", "010"},
      {"--max-body-bytes", "1"},    {"--hash-opslimit", "0"},  {"--hash-memlimit", "100"},
      {"--hash-threads", "0"},      {"--bind", ""},            {"--frobnicate"},
      {"--max-gold", "-1"},         {"--max-gold", "2147483648"}, {"--hero-keys", "0"},
      {"--hero-keys", "500"},  // more heroes than an account may hold entries
      {"--smtp", "mail.example.org"}, {"--smtp", "h:0"},  {"--smtp", "::1:25"}, {"--smtp", "h:99999"},
      {"--smtp", "a b:25"},           {"--mail-from", "x"}, {"--mail-from", "a@b.org\r\nBcc: c@d.org"},
      {"--trusted-proxy", "10.0.0.1/8"}, {"--trusted-proxy", "proxy.example.org"}, {"--trusted-proxy"},
      {"--cors-origin", "play.example.org"}, {"--cors-origin", "https://play.example.org/"},
      {"--cors-origin", "ftp://play.example.org"}, {"--cors-origin", "https://Play.example.org"},
      {"--cors-origin", "https://"}, {"--cors-origin", "https://a b.org"}, {"--cors-max-age-s", "86401"},
      {"--min-password-bytes", "200", "--max-password-bytes", "100"}};
  for (const auto& args : bad) {
    accounts::ServerSettings s;
    std::string error;
    EXPECT_EQ(parse(args, s, error), OptionsResult::Error) << args[0];
    if (std::string(args[0]) != "--min-password-bytes") {
      EXPECT_NE(error.find(args[0]), std::string::npos) << args[0] << " -> " << error;
    }
  }
}

TEST(AccountsOptions, HelpListsEveryLimit) {
  const std::string help = accounts::account_help_text();
  for (const char* name :
       {"--bind", "--port", "--db", "--metrics-bind", "--metrics-port", "--max-body-bytes", "--max-header-bytes",
        "--max-header-count", "--request-timeout-ms", "--write-timeout-ms", "--max-connections",
        "--max-connections-per-address", "--hash-threads", "--hash-queue", "--hash-nice", "--hash-opslimit",
        "--hash-memlimit", "--max-data-entries", "--max-gold", "--hero-keys", "--max-json-depth", "--session-ttl-s", "--reset-ttl-s",
        "--login-free-failures", "--login-first-wait-ms", "--login-max-wait-ms", "--login-max-pairs",
        "--refresh-ttl-s", "--refreshes-per-address-burst", "--reset-tries", "--smtp", "--mail-from",
        "--smtp-timeout-ms", "--mail-retry-first-ms", "--mail-retry-max-ms", "--mail-max-attempts", "--busy-timeout-ms",
        "--trusted-proxy", "--max-refusals-in-flight", "--cors-origin", "--cors-max-age-s"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  EXPECT_NE(help.find("=65536"), std::string::npos);
}

}  // namespace
}  // namespace rf::test
