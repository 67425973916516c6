// The servers' two writers: log lines (one format, one line each, levels) and the metrics page
// (families kept together, what a strict scraper would misread refused).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>

#include "metrics_writer.h"
#include "platform/cli/log_writer.h"

namespace rf::test {
namespace {

using cli::LogLevel;
using server::Labels;
using server::MetricsWriter;
using server::MetricType;

TEST(LogWriter, WritesOneTimestampedLevelledLinePerEntry) {
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798772645067));
  EXPECT_EQ(cli::log_line(when, "ringfire-relay", LogLevel::warn, "peer 3 gone"),
            "2027-01-01T03:04:05.067Z ringfire-relay warn: peer 3 gone\n");
  // Text that would start a line of its own, or drive a terminal, stays inside the entry.
  EXPECT_EQ(cli::log_line(when, "p", LogLevel::info, "a\nb\r\x1b[2J\x7f"),
            "2027-01-01T03:04:05.067Z p info: a\\x0ab\\x0d\\x1b[2J\\x7f\n");
  EXPECT_EQ(cli::log_line(when, "p", LogLevel::debug, "名字 ok"), "2027-01-01T03:04:05.067Z p debug: 名字 ok\n");
}

TEST(LogWriter, LevelsParseAndFilter) {
  const std::pair<const char*, std::optional<LogLevel>> names[] = {
      {"error", LogLevel::error}, {"warn", LogLevel::warn}, {"info", LogLevel::info}, {"debug", LogLevel::debug},
      {"WARN", std::nullopt},     {"warning", std::nullopt}, {"", std::nullopt}};
  for (const auto& [name, level] : names) EXPECT_EQ(cli::parse_log_level(name), level) << name;

  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  const cli::LogWriter log(sink, "ringfire-accounts", LogLevel::warn);
  log.write(LogLevel::debug, "d");
  log.write(LogLevel::info, "i");
  log.write(LogLevel::warn, "w");
  log.write(LogLevel::error, "e");
  std::rewind(sink);
  char buffer[512] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, sink);
  std::fclose(sink);
  const std::regex format(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ringfire-accounts warn: w\n)"
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ringfire-accounts error: e\n)");
  EXPECT_TRUE(std::regex_match(std::string(buffer, n), format)) << std::string(buffer, n);
}

TEST(MetricsWriter, KeepsEachFamilyTogetherWhateverTheOrderOfSamples) {
  MetricsWriter page;
  ASSERT_TRUE(page.add("x_dropped_total", MetricType::counter, "Dropped, by reason.", 1, {{"reason", "rate"}}));
  ASSERT_TRUE(page.add("x_kicks_total", MetricType::counter, "Kicks.", 2));
  ASSERT_TRUE(page.add("x_dropped_total", MetricType::counter, "Dropped, by reason.", 3, {{"reason", "garbage"}}));
  ASSERT_TRUE(page.add("x_wait_seconds", MetricType::gauge, "Wait.", 0.04));
  ASSERT_TRUE(page.add("x_label_text", MetricType::gauge, "Escapes.", 1, {{"name", "a\"b\\c\nd"}}));
  EXPECT_EQ(page.text(),
            "# HELP x_dropped_total Dropped, by reason.\n"
            "# TYPE x_dropped_total counter\n"
            "x_dropped_total{reason=\"rate\"} 1\n"
            "x_dropped_total{reason=\"garbage\"} 3\n"
            "# HELP x_kicks_total Kicks.\n"
            "# TYPE x_kicks_total counter\n"
            "x_kicks_total 2\n"
            "# HELP x_wait_seconds Wait.\n"
            "# TYPE x_wait_seconds gauge\n"
            "x_wait_seconds 0.04\n"
            "# HELP x_label_text Escapes.\n"
            "# TYPE x_label_text gauge\n"
            "x_label_text{name=\"a\\\"b\\\\c\\nd\"} 1\n");
}

TEST(MetricsWriter, RefusesWhatAStrictScraperWouldMisread) {
  struct Case {
    const char* why;
    const char* first;  // added before, or null
    MetricType first_type;
    const char* name;
    MetricType type;
    const char* help;
    Labels labels;
  };
  const Case cases[] = {
      {"name starts with a digit", nullptr, MetricType::gauge, "1x", MetricType::gauge, "h", {}},
      {"name with a dash", nullptr, MetricType::gauge, "x-y", MetricType::gauge, "h", {}},
      {"counter without _total", nullptr, MetricType::gauge, "x_requests", MetricType::counter, "h", {}},
      {"gauge with _total", nullptr, MetricType::gauge, "x_open_total", MetricType::gauge, "h", {}},
      {"label named le", nullptr, MetricType::gauge, "x", MetricType::gauge, "h", {{"le", "1"}}},
      {"reserved label name", nullptr, MetricType::gauge, "x", MetricType::gauge, "h", {{"__name__", "y"}}},
      {"label name with a dash", nullptr, MetricType::gauge, "x", MetricType::gauge, "h", {{"a-b", "y"}}},
      {"gauge beside its counter", "x_connections", MetricType::gauge, "x_connections_total", MetricType::counter, "h", {}},
      {"counter beside its gauge", "x_connections_total", MetricType::counter, "x_connections", MetricType::gauge, "h", {}},
      {"a histogram's sample name", "x_latency", MetricType::histogram, "x_latency_count", MetricType::gauge, "h", {}},
      {"same family, other type", "x_same", MetricType::gauge, "x_same", MetricType::histogram, "h", {}},
      {"same family, other help", "x_same", MetricType::gauge, "x_same", MetricType::gauge, "other", {}},
  };
  for (const Case& c : cases) {
    MetricsWriter page;
    if (c.first) {
      const bool added = c.first_type == MetricType::histogram
                             ? page.add(c.first, "h", server::Histogram({1}).snapshot())
                             : page.add(c.first, c.first_type, "h", 1);
      ASSERT_TRUE(added) << c.why;
    }
    const std::string before = page.text();
    const bool added = c.type == MetricType::histogram ? page.add(c.name, c.help, server::Histogram({1}).snapshot(), c.labels)
                                                       : page.add(c.name, c.type, c.help, 1, c.labels);
    EXPECT_FALSE(added) << c.why;
    EXPECT_EQ(page.text(), before) << c.why << ": nothing written";
  }
}

TEST(MetricsWriter, HistogramBucketsAreCumulativeAndInclusive) {
  server::Histogram h({1, 0.1});  // unordered on purpose
  for (const double v : {0.05, 0.1, 0.5, 5.0}) h.observe(v);
  MetricsWriter page;
  ASSERT_TRUE(page.add("x_turn_seconds", "Turns.", h.snapshot(), {{"node", "a"}}));
  EXPECT_EQ(page.text(),
            "# HELP x_turn_seconds Turns.\n"
            "# TYPE x_turn_seconds histogram\n"
            "x_turn_seconds_bucket{node=\"a\",le=\"0.1\"} 2\n"
            "x_turn_seconds_bucket{node=\"a\",le=\"1\"} 3\n"
            "x_turn_seconds_bucket{node=\"a\",le=\"+Inf\"} 4\n"
            "x_turn_seconds_sum{node=\"a\"} 5.65\n"
            "x_turn_seconds_count{node=\"a\"} 4\n");
}

double sample_value(const std::string& text, const std::string& name) {
  const auto at = text.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + name.size() + 2, nullptr);
}

TEST(MetricsWriter, ProcessFamiliesDescribeThisProcess) {
  MetricsWriter page;
  server::add_process_metrics(page);
  server::add_build_info(page, "x");
  const std::string text = page.text();
  EXPECT_GE(sample_value(text, "process_cpu_seconds_total"), 0);
  EXPECT_GT(sample_value(text, "process_resident_memory_bytes"), 1 << 20);
  EXPECT_GE(sample_value(text, "process_open_fds"), 3) << "standard input, output and error at least";
  const double now = double(std::time(nullptr));
  const double started = sample_value(text, "process_start_time_seconds");
  EXPECT_LE(started, now + 1);
  EXPECT_GT(started, now - 3600) << "a test process started within the hour";
  EXPECT_NE(text.find("x_build_info{version=\"" + std::string(server::build_version()) + "\"} 1\n"), std::string::npos);
}

}  // namespace
}  // namespace rf::test
