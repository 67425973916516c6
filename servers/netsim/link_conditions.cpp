/*
 * Turns named text settings into LinkConditions and back into a log line. apply_condition picks
 * the field by name and hands the text to a strict parser that checks syntax and range.
 * split_scope strips a direction prefix first, since apply_condition knows only the bare names.
 * The ranges matter beyond input checking, because DelayLine divides by some of these values and
 * compares its queue against others.
 */
#include "link_conditions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rf::netsim {
namespace {

constexpr uint32_t kMaxDelayMs = 60000;

// The whole text must be digits: signs, spaces and trailing characters such as "12x" fail, as does
// a number too large for 64 bits. out is written only on success.
bool parse_u64(std::string_view v, uint64_t max, uint64_t& out) {
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n > max) return false;
  out = n;
  return true;
}

bool parse_double(std::string_view v, double min, double max, double& out) {
  // strtod needs a terminated string, which a view does not promise.
  const std::string text(v);
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  // The end check refuses "5ms". isfinite is needed for "nan", which would pass both range
  // comparisons because they are false for it.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(d) || d < min || d > max) return false;
  out = d;
  return true;
}

bool parse_seconds_us(std::string_view v, uint64_t& out) {
  double s = 0;
  if (!parse_double(v, 0, 1e6, s)) return false;
  // The largest input, 1e6 seconds, gives 1e12 microseconds, well within range.
  out = static_cast<uint64_t>(std::llround(s * 1e6));
  return true;
}

// "AT+FOR" or "AT+FOR/EVERY", in seconds.
bool parse_outage(std::string_view v, Outage& o) {
  const size_t plus = v.find('+');
  if (plus == std::string_view::npos) return false;
  const size_t slash = v.find('/', plus);
  const std::string_view at = v.substr(0, plus);
  // For "10+2/30", plus is 2 and slash is 4, so the length is 4 - 2 - 1 = 1 character, "2".
  const std::string_view len = v.substr(plus + 1, slash == std::string_view::npos ? std::string_view::npos : slash - plus - 1);
  if (!parse_seconds_us(at, o.at_us) || !parse_seconds_us(len, o.for_us) || o.for_us == 0) return false;
  o.every_us = 0;
  // A period no longer than the window would leave no gap, so the link would never carry anything
  // after at_us.
  if (slash != std::string_view::npos && (!parse_seconds_us(v.substr(slash + 1), o.every_us) || o.every_us <= o.for_us))
    return false;
  return true;
}

std::string percent(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g%%", p * 100);
  return buf;
}

}  // namespace

bool Outage::covers(uint64_t t) const {
  // Returning early keeps the unsigned subtraction below from wrapping.
  if (t < at_us) return false;
  const uint64_t since = t - at_us;
  // The window's end is exclusive. For 10+2/30, at 41 s since is 31 and 31 % 30 = 1, which is
  // covered; at 42 s it is 2, which is not.
  return (every_us == 0 ? since : since % every_us) < for_us;
}

const std::vector<ConditionKey>& condition_keys() {
  // A name added here also needs a branch in apply_condition, which does not consult this table.
  static const std::vector<ConditionKey> keys = {
      {"delay-ms", "base one-way delay", "MS"},
      {"jitter-ms", "delay varies uniformly by up to this much either way (datagrams keep their order)", "MS"},
      {"loss", "probability that a datagram is lost on its own", "P"},
      {"burst-loss", "long-run fraction lost in bursts (Gilbert-Elliott)", "P"},
      {"burst-len", "mean burst length in datagrams", "N"},
      {"duplicate", "probability that a datagram arrives twice", "P"},
      {"reorder", "probability that a datagram is held back and overtaken", "P"},
      {"reorder-ms", "how long a reordered datagram is held back", "MS"},
      {"bandwidth", "bytes per second the link carries (0: unlimited); beyond, datagrams queue", "B/S"},
      {"outage", "carries nothing from AT for FOR seconds, repeating every EVERY if given (repeatable)", "AT+FOR[/EVERY]"},
      {"queue-packets", "datagrams held at once; beyond, new ones are dropped", "N"},
      {"queue-bytes", "bytes held at once; beyond, new ones are dropped", "BYTES"},
  };
  return keys;
}

bool apply_condition(LinkConditions& c, std::string_view name, std::string_view value, std::string& error) {
  uint64_t n = 0;
  double p = 0;
  bool ok = true;
  if (name == "delay-ms") {
    ok = parse_u64(value, kMaxDelayMs, n);
    c.delay_ms = static_cast<uint32_t>(n);
  } else if (name == "jitter-ms") {
    ok = parse_u64(value, kMaxDelayMs, n);
    c.jitter_ms = static_cast<uint32_t>(n);
  } else if (name == "loss") {
    ok = parse_double(value, 0, 1, p);
    c.loss = p;
  } else if (name == "burst-loss") {
    // Stays below 1 because DelayLine::lost divides by 1 - burst_loss.
    ok = parse_double(value, 0, 0.99, p);
    c.burst_loss = p;
  } else if (name == "burst-len") {
    // At least 1, so that 1 / burst_len in DelayLine::lost is a valid probability.
    ok = parse_double(value, 1, 1e6, p);
    c.burst_len = p;
  } else if (name == "duplicate") {
    ok = parse_double(value, 0, 1, p);
    c.duplicate = p;
  } else if (name == "reorder") {
    ok = parse_double(value, 0, 1, p);
    c.reorder = p;
  } else if (name == "reorder-ms") {
    ok = parse_u64(value, kMaxDelayMs, n);
    c.reorder_ms = static_cast<uint32_t>(n);
  } else if (name == "bandwidth") {
    ok = parse_u64(value, UINT32_MAX, n);
    c.bandwidth = n;
  } else if (name == "outage") {
    Outage o;
    ok = parse_outage(value, o);
    // A failed parse may have filled part of o, so only a complete window is added.
    if (ok) c.outages.push_back(o);
  } else if (name == "queue-packets") {
    // Zero would make DelayLine::offer drop every datagram, as its queue would count as full while
    // empty.
    ok = parse_u64(value, 1u << 20, n) && n > 0;
    c.queue_packets = static_cast<uint32_t>(n);
  } else if (name == "queue-bytes") {
    ok = parse_u64(value, 1ull << 32, n) && n >= 1500;
    c.queue_bytes = n;
  } else {
    error = "unknown setting '" + std::string(name) + "'";
    return false;
  }
  if (!ok) error = "bad value '" + std::string(value) + "' for " + std::string(name);
  return ok;
}

// Only the caller's view is shortened, not the text behind it. One prefix is removed at most, and
// names shorter than a prefix are fine because substr clamps.
Scope split_scope(std::string_view& name) {
  if (name.substr(0, 3) == "up-") {
    name.remove_prefix(3);
    return Scope::Up;
  }
  if (name.substr(0, 5) == "down-") {
    name.remove_prefix(5);
    return Scope::Down;
  }
  return Scope::Both;
}

std::string describe(const LinkConditions& c) {
  // Delay and jitter are printed even at zero; the effects below appear only when switched on.
  std::string s = "delay " + std::to_string(c.delay_ms) + "±" + std::to_string(c.jitter_ms) + " ms";
  if (c.loss > 0) s += ", loss " + percent(c.loss);
  if (c.burst_loss > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " in bursts of %g", c.burst_len);
    s += ", loss " + percent(c.burst_loss) + buf;
  }
  if (c.duplicate > 0) s += ", duplicate " + percent(c.duplicate);
  if (c.reorder > 0) s += ", reorder " + percent(c.reorder) + " by " + std::to_string(c.reorder_ms) + " ms";
  if (c.bandwidth > 0) s += ", " + std::to_string(c.bandwidth) + " B/s";
  if (!c.outages.empty()) s += ", " + std::to_string(c.outages.size()) + " outage window(s)";
  return s;
}

}  // namespace rf::netsim
