#pragma once
// The Prometheus text page (format 0.0.4) of a server, written through one writer that keeps each
// family together: HELP and TYPE once, then every sample of the family, whatever order the samples
// are added in. It refuses what a strict scraper would misread: a bad name, a counter not named
// "_total", a family added again with another type or help, and two families whose sample names
// meet (a gauge "x" beside a counter "x_total", or a histogram "x" beside a gauge "x_count").
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rf::server {

enum class MetricType { counter, gauge, histogram };

using Labels = std::vector<std::pair<std::string, std::string>>;

// Counts of observed values under fixed upper bounds; observe() may run on any thread while
// another takes a snapshot.
class Histogram {
 public:
  struct Snapshot {
    std::vector<double> bounds;       // ascending upper bounds, +Inf not included
    std::vector<uint64_t> cumulative; // observations <= each bound
    uint64_t count = 0;
    double sum = 0;
  };

  explicit Histogram(std::vector<double> bounds);
  void observe(double value);
  Snapshot snapshot() const;

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<uint64_t>[]> buckets_;  // one per bound; the rest only in count_
  std::atomic<uint64_t> count_{0};
  std::atomic<double> sum_{0};
};

class MetricsWriter {
 public:
  // False, and nothing added, when the sample would make the page wrong (see above) or a label
  // name is not a label name.
  bool add(std::string_view name, MetricType type, std::string_view help, double value, const Labels& labels = {});
  bool add(std::string_view name, std::string_view help, const Histogram::Snapshot& histogram,
           const Labels& labels = {});

  std::string text() const;

 private:
  struct Family {
    std::string name, help;
    MetricType type;
    std::vector<std::string> samples;  // whole lines, newline included
  };
  Family* family(std::string_view name, MetricType type, std::string_view help);

  std::vector<Family> families_;
};

// The usual process_* families from /proc and getrusage: CPU seconds, resident and virtual memory,
// open and allowed descriptors, start time.
void add_process_metrics(MetricsWriter& page);

// "<prefix>_build_info{version="..."} 1", the version this build was made from.
void add_build_info(MetricsWriter& page, std::string_view prefix);
std::string_view build_version();

}  // namespace rf::server
