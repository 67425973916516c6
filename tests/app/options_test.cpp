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
}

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
