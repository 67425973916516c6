#include <gtest/gtest.h>

#include "app/app_options.h"
#include "app/frame_report.h"

namespace rf::app {
namespace {

TEST(Options, ValuesAndDefaults) {
  auto r = parse_options({"--headless", "--fps", "30", "--seconds=2.5", "--scene", "room_game", "--seed", "7", "--offline"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.headless);
  EXPECT_EQ(r.options.fps, 30);
  EXPECT_DOUBLE_EQ(r.options.seconds, 2.5);
  EXPECT_EQ(r.options.scene, "room_game");
  EXPECT_EQ(r.options.seed, 7u);
  EXPECT_TRUE(r.options.offline);
  EXPECT_EQ(parse_options({}).options.scene, "room_start");
  EXPECT_EQ(parse_options({}).options.fps, 60);
  const AppOptions quiet = parse_options({"--mute", "--overlay"}).options;
  EXPECT_TRUE(quiet.mute && quiet.overlay);
  EXPECT_FALSE(parse_options({}).options.mute || parse_options({}).options.overlay);
  EXPECT_TRUE(parse_options({"--dev"}).options.dev);
  EXPECT_FALSE(parse_options({}).options.dev) << "developer tools only when asked for";
}

// Covers an unknown option, a missing value, numbers out of range or with trailing letters, a
// value given to a plain switch, and an empty name.
TEST(Options, BadInputIsAClearError) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--fps"}, {"--fps", "0"}, {"--fps", "12x"}, {"--seconds", "-1"},
      {"--seed", "abc"}, {"--headless=yes"}, {"--relay", "nohostport"}, {"--scene", ""}};
  for (const auto& args : bad) {
    auto r = parse_options(args);
    EXPECT_FALSE(r.error.empty()) << args[0];
  }
  EXPECT_NE(parse_options({"--frobnicate"}).error.find("--frobnicate"), std::string::npos);
}

// Each bad value is refused with an error that names the option it was given to.
TEST(Options, BadValuesNameTheirOption) {
  const std::string dir = ::testing::TempDir();
  const std::vector<std::vector<std::string>> bad = {
      {"--fps", "1001"},         {"--fps", "010"},          {"--fps", "-5"},
      {"--seconds", "nan"},      {"--seconds", "inf"},      {"--seconds", "0"},
      {"--linger", "nan"},       {"--seed", "-1"},          {"--seed", "0x10"},
      {"--seed", "18446744073709551616"},                   {"--relay", "127.0.0.1:99999"},
      {"--relay", "127.0.0.1:0"}, {"--relay", "::1:7770"},  {"--relay", "[::1]"},
      {"--script", dir},         {"--regions", dir},        {"--script", dir + "/no-such-file"},
      {"--report", ""},          {"--profile", ""},         {"--headless=yes", "--offline"},
      {"--reachability", "wifi"}, {"--reachability", ""},   {"--autopilot-login", "ringo"},
      {"--autopilot-login", ":pw"}, {"--autopilot-login", "ringo:"}, {"--autopilot", "expert"},
      {"--accounts", "ftp://x"}, {"--accounts", "127.0.0.1:8780"}, {"--accounts", "http://a b"}};
  for (const auto& args : bad) {
    auto r = parse_options(args);
    const std::string option = args[0].substr(0, args[0].find('='));
    EXPECT_NE(r.error.find(option), std::string::npos) << args[0] << " " << args[1] << " -> '" << r.error << "'";
  }
}

TEST(Options, ReachabilityAndTheAutopilotLogin) {
  for (const char* reach : {"none", "lan", "carrier"}) {
    auto r = parse_options({"--reachability", reach});
    EXPECT_EQ(r.error, "") << reach;
    EXPECT_EQ(r.options.reachability, reach);
  }
  auto r = parse_options({"--autopilot", "--autopilot-login", "ringo:pa:ss"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.autopilot_login, "ringo:pa:ss");
  EXPECT_EQ(r.options.autopilot_style, "seasoned");
  // The style may follow the flag, as its own word or after "="; without the flag there is no pilot.
  for (const std::vector<std::string> args : {std::vector<std::string>{"--autopilot", "newcomer", "--seconds", "5"},
                                              std::vector<std::string>{"--seconds", "5", "--autopilot=newcomer"}}) {
    const auto n = parse_options(args);
    EXPECT_EQ(n.error, "");
    EXPECT_TRUE(n.options.autopilot);
    EXPECT_EQ(n.options.autopilot_style, "newcomer");
    EXPECT_EQ(n.options.seconds, 5);
  }
  EXPECT_FALSE(parse_options({"--seconds", "5"}).options.autopilot);
  EXPECT_EQ(parse_options({}).options.reachability, "");
  // A refused login names its option but never echoes the password.
  const auto bad = parse_options({"--autopilot-login", "ringo:"});
  EXPECT_EQ(bad.error.find("ringo"), std::string::npos) << bad.error;
}

// The brackets keep the colons of an IPv6 address apart from the one before the port. Ports 1 and
// 65535 are the two ends of the accepted range.
TEST(Options, RelayAddressesIncludeBracketedIpv6) {
  for (const char* relay : {"127.0.0.1:7770", "relay.example.net:1", "[::1]:7770", "[fe80::2]:65535"}) {
    auto r = parse_options({"--relay", relay});
    EXPECT_EQ(r.error, "") << relay;
    EXPECT_EQ(r.options.relay, relay);
  }
}

TEST(Options, AccountsTakeAnHttpUrl) {
  EXPECT_EQ(parse_options({}).options.accounts, "");
  auto r = parse_options({"--accounts", "http://127.0.0.1:8780"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.accounts, "http://127.0.0.1:8780");
}

// Two drawn 64-bit seeds could be equal only by a negligible chance. The given seed is the largest
// 64-bit value, so parsing through a signed or floating type would fail here.
TEST(Options, TheSeedIsDrawnUnlessGiven) {
  auto a = parse_options({}), b = parse_options({});
  EXPECT_TRUE(a.options.seed_drawn);
  EXPECT_NE(a.options.seed, b.options.seed) << "two runs without --seed play the same game";
  auto given = parse_options({"--seed", "18446744073709551615"});
  ASSERT_EQ(given.error, "");
  EXPECT_FALSE(given.options.seed_drawn);
  EXPECT_EQ(given.options.seed, UINT64_MAX) << "every drawn seed can be given back";
}

TEST(Options, HelpListsEveryOptionWithItsDefault) {
  auto r = parse_options({"--fps", "30", "--help"});
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.options.help);
  EXPECT_TRUE(parse_options({"-h"}).options.help);
  EXPECT_TRUE(parse_options({"--headless", "--version"}).options.version);
  const std::string text = usage();
  for (const char* name : {"--help", "--headless", "--realtime", "--fps", "--seconds", "--scene", "--offline", "--seed",
                           "--profile", "--report", "--script", "--content", "--relay", "--regions", "--autopilot",
                           "--accounts", "--linger", "--verbose", "--version", "RINGFIRE_CONTENT"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  for (const char* shown : {"=60", "=room_start", "=0", "entropy"}) EXPECT_NE(text.find(shown), std::string::npos) << shown;
}

// The rank is the quantile times the count, rounded up: 0.5 of 100 values picks the 50th, where
// interpolation would give 50.5. For a single value 0.99 rounds up to rank 1. An empty list gives
// 0.
TEST(Report, QuantilesUseNearestRank) {
  std::vector<double> v;
  for (int i = 1; i <= 100; ++i) v.push_back(i);
  EXPECT_EQ(FrameReport::quantile(v, 0.5), 50);
  EXPECT_EQ(FrameReport::quantile(v, 0.99), 99);
  EXPECT_EQ(FrameReport::quantile({}, 0.5), 0);
  EXPECT_EQ(FrameReport::quantile({3}, 0.99), 3);
}

}  // namespace
}  // namespace rf::app
