// The ad host's two command-line options.
#include <gtest/gtest.h>

#include "app/app_options.h"

namespace rf::app {
namespace {

TEST(AdOptions, AnswerAndStoreBuildParseAndBadWordsAreRefused) {
  const ParseResult none = parse_options({});
  EXPECT_EQ(none.options.ad_host, "");
  EXPECT_EQ(none.options.store, "VIVO");
  // One option has its value as the next word and the other after an equals sign; both forms must
  // parse.
  const ParseResult both = parse_options({"--ad-host", "silent", "--store=OPPO"});
  ASSERT_EQ(both.error, "");
  EXPECT_EQ(both.options.ad_host, "silent");
  EXPECT_EQ(both.options.store, "OPPO");
  for (const char* answer : {"grant", "fail", "silent"})
    EXPECT_EQ(parse_options({"--ad-host", answer}).options.ad_host, answer);
  for (const char* store : {"VIVO", "MI", "OPPO"}) EXPECT_EQ(parse_options({"--store", store}).options.store, store);
  // The words are matched exactly, so "Grant" and "oppo" fail on their case. A missing value and
  // an empty one are errors as well.
  const std::vector<std::vector<std::string>> bad = {
      {"--ad-host", "yes"}, {"--ad-host", "Grant"}, {"--ad-host"}, {"--store", "oppo"}, {"--store", "HUAWEI"}, {"--store="}};
  // The row with a lone "--ad-host" has no second word to print, hence the size check.
  for (const auto& args : bad) EXPECT_NE(parse_options(args).error, "") << args[0] << " " << (args.size() > 1 ? args[1] : "");
  EXPECT_NE(usage().find("--ad-host"), std::string::npos);
  EXPECT_NE(usage().find("--store"), std::string::npos);
}

}  // namespace
}  // namespace rf::app
