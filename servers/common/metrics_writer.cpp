#include "metrics_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rf::server {
namespace {

bool name_char(char c, bool first, bool colon) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
  return alpha || (!first && c >= '0' && c <= '9');
}

bool valid_name(std::string_view name, bool colon) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (!name_char(name[i], i == 0, colon)) return false;
  return true;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Every sample name a family can write, and the family name a strict parser would give each.
std::vector<std::string> claimed_names(std::string_view name, MetricType type) {
  std::vector<std::string> out{std::string(name)};
  if (type == MetricType::counter && ends_with(name, "_total")) out.emplace_back(name.substr(0, name.size() - 6));
  if (type == MetricType::histogram)
    for (const char* tail : {"_bucket", "_sum", "_count"}) out.push_back(std::string(name) + tail);
  return out;
}

bool collides(std::string_view name, MetricType type, std::string_view other, MetricType other_type) {
  const auto mine = claimed_names(name, type), theirs = claimed_names(other, other_type);
  return std::any_of(mine.begin(), mine.end(), [&](const std::string& n) {
    return std::find(theirs.begin(), theirs.end(), n) != theirs.end();
  });
}

std::string number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The shortest form that reads back as the same double: 0.1, not 0.10000000000000001.
  char buffer[32];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

void append_label_value(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
}

bool valid_labels(const Labels& labels) {
  return std::all_of(labels.begin(), labels.end(), [](const auto& l) {
    return valid_name(l.first, false) && l.first.rfind("__", 0) != 0 && l.first != "le";
  });
}

std::string sample(std::string_view name, const Labels& labels, const std::pair<std::string, std::string>* extra,
                   double value) {
  std::string out(name);
  if (!labels.empty() || extra) {
    out += '{';
    bool first = true;
    const auto put = [&](const std::pair<std::string, std::string>& l) {
      if (!first) out += ',';
      first = false;
      out.append(l.first).append("=\"");
      append_label_value(out, l.second);
      out += '"';
    };
    for (const auto& l : labels) put(l);
    if (extra) put(*extra);
    out += '}';
  }
  out.append(" ").append(number(value)).append("\n");
  return out;
}

constexpr std::string_view type_name(MetricType type) {
  switch (type) {
    case MetricType::counter: return "counter";
    case MetricType::gauge: return "gauge";
    case MetricType::histogram: return "histogram";
  }
  return "untyped";
}

}  // namespace

Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), buckets_(std::make_unique<std::atomic<uint64_t>[]>(bounds_.size())) {
  std::sort(bounds_.begin(), bounds_.end());
  for (size_t i = 0; i < bounds_.size(); ++i) buckets_[i] = 0;
}

void Histogram::observe(double value) {
  const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value);
  if (at != bounds_.end()) buckets_[size_t(at - bounds_.begin())].fetch_add(1, std::memory_order_relaxed);
  sum_.fetch_add(value, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_release);
}

Histogram::Snapshot Histogram::snapshot() const {
  Snapshot s;
  s.bounds = bounds_;
  // The count first: buckets read after it may hold a few newer observations, so the buckets are
  // capped at the count and the page never shows a bucket above +Inf.
  s.count = count_.load(std::memory_order_acquire);
  s.sum = sum_.load(std::memory_order_relaxed);
  uint64_t running = 0;
  for (size_t i = 0; i < bounds_.size(); ++i) {
    running += buckets_[i].load(std::memory_order_relaxed);
    s.cumulative.push_back(std::min(running, s.count));
  }
  return s;
}

MetricsWriter::Family* MetricsWriter::family(std::string_view name, MetricType type, std::string_view help) {
  if (!valid_name(name, true) || name.rfind("__", 0) == 0) return nullptr;
  const bool total = ends_with(name, "_total");
  if ((type == MetricType::counter) != total) return nullptr;
  for (Family& f : families_) {
    if (f.name == name) return f.type == type && f.help == help ? &f : nullptr;
    if (collides(name, type, f.name, f.type)) return nullptr;
  }
  families_.push_back({std::string(name), std::string(help), type, {}});
  return &families_.back();
}

bool MetricsWriter::add(std::string_view name, MetricType type, std::string_view help, double value,
                        const Labels& labels) {
  if (type == MetricType::histogram || !valid_labels(labels)) return false;
  Family* f = family(name, type, help);
  if (!f) return false;
  f->samples.push_back(sample(name, labels, nullptr, value));
  return true;
}

bool MetricsWriter::add(std::string_view name, std::string_view help, const Histogram::Snapshot& h,
                        const Labels& labels) {
  if (!valid_labels(labels) || h.bounds.size() != h.cumulative.size()) return false;
  Family* f = family(name, MetricType::histogram, help);
  if (!f) return false;
  const std::string bucket = std::string(name) + "_bucket";
  for (size_t i = 0; i < h.bounds.size(); ++i) {
    const std::pair<std::string, std::string> le{"le", number(h.bounds[i])};
    f->samples.push_back(sample(bucket, labels, &le, double(h.cumulative[i])));
  }
  const std::pair<std::string, std::string> inf{"le", "+Inf"};
  f->samples.push_back(sample(bucket, labels, &inf, double(h.count)));
  f->samples.push_back(sample(std::string(name) + "_sum", labels, nullptr, h.sum));
  f->samples.push_back(sample(std::string(name) + "_count", labels, nullptr, double(h.count)));
  return true;
}

std::string MetricsWriter::text() const {
  std::string out;
  for (const Family& f : families_) {
    out.append("# HELP ").append(f.name).append(" ");
    for (const char c : f.help) {
      if (c == '\\') out += "\\\\";
      else if (c == '\n') out += "\\n";
      else out += c;
    }
    out.append("\n# TYPE ").append(f.name).append(" ").append(type_name(f.type)).append("\n");
    for (const std::string& s : f.samples) out += s;
  }
  return out;
}

}  // namespace rf::server
