#pragma once
// One-way latency histogram with the peer harness's buckets, so that figures compare exactly:
// 10 µs wide up to 100 ms, 1 ms wide up to 10 s, then one overflow bucket. Percentiles are the upper
// edge of the bucket that reaches the quantile (capped at the maximum seen).
#include <cstdint>
#include <optional>
#include <vector>

namespace rf::bench {

class LatencyHistogram {
 public:
  static constexpr double kFineUs = 10, kCoarseUs = 1000;
  static constexpr size_t kFineCount = 10000, kCoarseCount = 9900;
  static constexpr size_t kBuckets = kFineCount + kCoarseCount + 1;

  LatencyHistogram() : counts_(kBuckets, 0) {}

  void record(double us);
  void merge(const LatencyHistogram& other);
  uint64_t count() const { return n_; }
  double max_us() const { return max_; }
  double mean_us() const { return n_ ? sum_ / double(n_) : 0; }
  std::optional<double> percentile_us(double q) const;

  static size_t bucket_of(double us);
  static double bucket_upper_us(size_t bucket);

 private:
  std::vector<uint64_t> counts_;
  uint64_t n_ = 0;
  double sum_ = 0;
  double max_ = 0;
};

}  // namespace rf::bench
