// The region table: defaults, the file format and its errors, and the --relay override.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "region_config.h"
#include "transform_interpolator.h"

namespace rf::room {
namespace {

TEST(RegionConfig, EveryKnownRegionDefaultsToTheLocalRelay) {
  const RegionConfig config = RegionConfig::defaults();
  for (const char* code : {"eu", "us", "asia", "jp"}) {
    ASSERT_TRUE(config.resolve(code)) << code;
    // The parentheses around Endpoint{...} keep the comma between its braces from splitting the
    // macro's arguments.
    EXPECT_EQ(*config.resolve(code), (Endpoint{"127.0.0.1", kDefaultRelayPort})) << code;
  }
  // Without a '*' entry an unknown region resolves to nothing, so callers must test the result
  // before they dereference it.
  EXPECT_FALSE(config.resolve("mars"));
}

TEST(RegionConfig, ParsesCommentsBlanksAndAFallback) {
  RegionConfig config;
  std::string error;
  // One text covers the tolerated forms: a comment line, a blank line, a CRLF ending, leading
  // spaces, no spaces around '=', and a comment after a value.
  ASSERT_TRUE(RegionConfig::parse("# relays\n\neu = 10.0.0.1:7770\r\n  asia=relay-asia.example.net:9000 # far\n"
                                  "* = 10.0.0.9:7000\n",
                                  config, error))
      << error;
  EXPECT_EQ(*config.resolve("eu"), (Endpoint{"10.0.0.1", 7770}));
  EXPECT_EQ(*config.resolve("asia"), (Endpoint{"relay-asia.example.net", 9000}));
  // "jp" has no line of its own, so the '*' line answers for it.
  EXPECT_EQ(*config.resolve("jp"), (Endpoint{"10.0.0.9", 7000}));
}

TEST(RegionConfig, ARegionMayListSeveralEntryNodes) {
  RegionConfig config;
  std::string error;
  // Blanks around the commas are dropped, and an IPv6 host loses its brackets once parsed:
  // "[::1]:7772" becomes host "::1", port 7772.
  ASSERT_TRUE(RegionConfig::parse("eu = 10.0.0.1:7770, 10.0.0.2:7771 ,[::1]:7772\n* = 10.0.0.9:7000, 10.0.0.8:7000\n",
                                  config, error))
      << error;
  const std::vector<Endpoint> eu{{"10.0.0.1", 7770}, {"10.0.0.2", 7771}, {"::1", 7772}};
  EXPECT_EQ(config.entry_nodes("eu"), eu);
  // For a region with several nodes, resolve() gives the first one in file order.
  EXPECT_EQ(*config.resolve("eu"), eu.front());
  EXPECT_EQ(config.entry_nodes("jp"), (std::vector<Endpoint>{{"10.0.0.9", 7000}, {"10.0.0.8", 7000}}));
  // A default-constructed table is empty, unlike the one defaults() returns.
  EXPECT_TRUE(RegionConfig().entry_nodes("eu").empty());
}

TEST(RegionConfig, BadLinesAreClearErrorsWithTheirLineNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"eu 10.0.0.1:7770", "cfg:1: expected 'region = host:port'"},
      {"\nEU = 10.0.0.1:7770", "cfg:2: bad region code 'EU'"},
      {"eu = 10.0.0.1", "cfg:1: expected HOST:PORT, got '10.0.0.1'"},
      {"eu = 10.0.0.1:0", "cfg:1: bad port '0' (1..65535)"},
      {"eu = 10.0.0.1:70000", "cfg:1: bad port '70000' (1..65535)"},
      {"eu = 10.0.0.1:77x", "cfg:1: bad port '77x' (1..65535)"},
      {"eu = bad host:7770", "cfg:1: bad host 'bad host'"},
      {"eu = a:1\neu = b:2", "cfg:2: region 'eu' given twice"},
      {"* = a:1\n* = b:2", "cfg:2: '*' given twice"},
      {"eu = a:1, b", "cfg:1: expected HOST:PORT, got 'b'"},
      {"eu = a:1,", "cfg:1: expected HOST:PORT, got ''"},
  };
  for (const auto& [text, expected] : cases) {
    // Starts from the defaults so that "eu" resolves before the parse; the last check can then
    // show that a failure left the table alone.
    RegionConfig config = RegionConfig::defaults();
    std::string error;
    EXPECT_FALSE(RegionConfig::parse(text, config, error, "cfg")) << text;
    // Compares just the start of the message, so the parser may add detail after the expected
    // text.
    EXPECT_EQ(error.substr(0, std::string(expected).size()), expected) << text << " → " << error;
    EXPECT_TRUE(config.resolve("eu")) << "a failed parse leaves the table as it was";
  }
}

TEST(RegionConfig, TheOverrideSendsEveryRegionToOneRelay) {
  RegionConfig config = RegionConfig::defaults();
  Endpoint relay;
  std::string error;
  ASSERT_TRUE(RegionConfig::parse_endpoint("192.168.1.5:7001", relay, error)) << error;
  config.override_all(relay);
  EXPECT_EQ(*config.resolve("eu"), relay);
  // The override also answers for a region that no table ever named.
  EXPECT_EQ(*config.resolve("anything"), relay);
}

TEST(RegionConfig, EndpointsTakeBracketedIpv6Hosts) {
  const std::pair<const char*, Endpoint> good[] = {
      {"[::1]:7770", {"::1", 7770}},
      {"[fe80::1:2]:1", {"fe80::1:2", 1}},
      {"[::ffff:10.0.0.1]:9000", {"::ffff:10.0.0.1", 9000}},
  };
  for (const auto& [text, expected] : good) {
    Endpoint e;
    std::string error;
    ASSERT_TRUE(RegionConfig::parse_endpoint(text, e, error)) << text << ": " << error;
    EXPECT_EQ(e, expected) << text;
    // text() puts the brackets back, so printing a parsed IPv6 endpoint gives a string that parses
    // again.
    EXPECT_EQ(e.text(), text);
  }
  // In order: IPv6 without brackets, no port, an empty host, no closing bracket, a digit that is
  // not hex, a port above 65535, and an IPv4 address inside brackets.
  for (const char* bad : {"::1:7770", "[::1]", "[]:7770", "[::1:7770", "[zz::1]:7770", "[::1]:99999", "[127.0.0.1]:1"}) {
    Endpoint e;
    std::string error;
    EXPECT_FALSE(RegionConfig::parse_endpoint(bad, e, error)) << bad;
  }
}

TEST(RegionConfig, ADirectoryIsNotARegionFile) {
  RegionConfig config;
  std::string error;
  EXPECT_FALSE(RegionConfig::load(::testing::TempDir(), config, error));
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

TEST(RegionConfig, LoadsAFileAndReportsAMissingOne) {
  const std::string path = ::testing::TempDir() + "/rf_regions_test.cfg";
  // The temporary stream closes at the end of this statement, so the text is on disk before load()
  // reads it.
  std::ofstream(path) << "us = 127.0.0.1:7100\n";
  RegionConfig config;
  std::string error;
  ASSERT_TRUE(RegionConfig::load(path, config, error)) << error;
  EXPECT_EQ(config.resolve("us")->port, 7100);
  std::remove(path.c_str());
  EXPECT_FALSE(RegionConfig::load(path, config, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// A fixed delay (the jitter buffer held at one size), no guessing ahead, and no snapping: these
// samples lie 10 and 28 units apart.
InterpolationSettings fixed_delay(uint32_t ms) {
  InterpolationSettings s;
  // Equal minimum and maximum leave the jitter buffer no room to adapt, which makes the expected
  // poses exact.
  s.min_delay_ms = s.max_delay_ms = ms;
  s.max_extrapolation_ms = 0;
  s.snap_distance = 1000;
  return s;
}

TEST(TransformInterpolator, BlendsBetweenSamplesAShortDelayBehind) {
  TransformInterpolator interp(fixed_delay(100));
  TransformPose pose;
  EXPECT_FALSE(interp.pose_at(0, pose));
  // Samples every 50 ms of the sender's clock, arriving 20 ms later.
  interp.push({1000, {0, 0, 0}, {0, 0, 0, 1}, 1}, 5020);
  // Each sample arrives 4020 ms ahead of its sender time. At local time 5145 the shown time is
  // therefore 5145 - 4020 - 100 = 1025.
  interp.push({1050, {10, 0, 0}, {0, 0, 0, 1}, 3}, 5070);
  interp.push({1100, {20, 0, 0}, {0, 0, 0, 1}, 3}, 5120);
  ASSERT_TRUE(interp.pose_at(5145, pose));  // shows sender time 1025: half-way between the first two
  EXPECT_NEAR(pose.position.x, 5.0f, 1e-4);
  // Animator bits are not blended: half-way between 1 and 3 the earlier sample's value still
  // holds.
  EXPECT_EQ(pose.animator_bits, 1u);
  interp.pose_at(6000, pose);  // long after the last sample: hold it, with guessing ahead off
  EXPECT_FLOAT_EQ(pose.position.x, 20.0f);
  // Its sender time, 1075, lies before the newest sample's 1100, so its x of 99 must not replace
  // the held pose.
  interp.push({1075, {99, 0, 0}, {0, 0, 0, 1}, 0}, 6001);  // a late, reordered datagram
  interp.pose_at(6000, pose);
  EXPECT_FLOAT_EQ(pose.position.x, 20.0f);
}

TEST(TransformInterpolator, SurvivesTheSendersClockWrapping) {
  TransformInterpolator interp(fixed_delay(0));
  TransformPose pose;
  // From 0xFFFFFFF0 it is 16 ms to the wrap, and 12 more reach 0x0000000C. A plain unsigned
  // comparison would take the second sample for the older one. At local time 114, 14 of the 28 ms
  // have passed, hence x = 14.
  interp.push({0xFFFFFFF0u, {0, 0, 0}, {}, 0}, 100);
  interp.push({0x0000000Cu, {28, 0, 0}, {}, 0}, 128);  // 28 ms later, past the wrap
  ASSERT_TRUE(interp.pose_at(114, pose));
  EXPECT_NEAR(pose.position.x, 14.0f, 1e-3);
}

}  // namespace
}  // namespace rf::room
