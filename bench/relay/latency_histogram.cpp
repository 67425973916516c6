/*
 * Sorts latencies into fixed buckets, so that recording takes constant time, histograms from
 * several threads merge by plain addition, and percentiles come from one walk over the counts.
 */
#include "latency_histogram.h"

#include <cmath>
#include <limits>

namespace rf::bench {

size_t LatencyHistogram::bucket_of(double us) {
  if (!(us >= 0)) us = 0;  // negative or NaN readings go to the first bucket
  // 25 µs lands in bucket 2; 100500 µs is 500 past the fine range and lands in bucket 10000, the
  // first coarse one.
  if (us < kFineUs * kFineCount) return static_cast<size_t>(std::floor(us / kFineUs));
  const auto c = static_cast<size_t>(std::floor((us - kFineUs * kFineCount) / kCoarseUs));
  return c < kCoarseCount ? kFineCount + c : kBuckets - 1;
}

double LatencyHistogram::bucket_upper_us(size_t b) {
  if (b < kFineCount) return double(b + 1) * kFineUs;
  if (b < kBuckets - 1) return kFineUs * kFineCount + double(b - kFineCount + 1) * kCoarseUs;
  return std::numeric_limits<double>::infinity();
}

void LatencyHistogram::record(double us) {
  ++counts_[bucket_of(us)];
  ++n_;
  sum_ += us;
  if (us > max_) max_ = us;
}

void LatencyHistogram::merge(const LatencyHistogram& other) {
  for (size_t i = 0; i < kBuckets; ++i) counts_[i] += other.counts_[i];
  n_ += other.n_;
  sum_ += other.sum_;
  if (other.max_ > max_) max_ = other.max_;
}

std::optional<double> LatencyHistogram::percentile_us(double q) const {
  if (n_ == 0) return std::nullopt;
  // The rank is rounded up: the median of 5 samples is the 3rd.
  const auto target = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(q * double(n_))));
  uint64_t acc = 0;
  for (size_t i = 0; i < kBuckets; ++i) {
    acc += counts_[i];
    // The cap also replaces the overflow bucket's infinite edge with a real reading.
    if (acc >= target) return std::min(bucket_upper_us(i), max_);
  }
  return max_;
}

}  // namespace rf::bench
