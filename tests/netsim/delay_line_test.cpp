// The delay line on its own: timing, order, loss models, duplicates, reordering, bandwidth, outages,
// caps and seeding, driven by a simulated clock.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "delay_line.h"

namespace rf::netsim {
namespace {

std::vector<uint8_t> numbered(uint32_t n, size_t size = 8) {
  std::vector<uint8_t> d(std::max<size_t>(size, 4));
  std::memcpy(d.data(), &n, 4);
  return d;
}
uint32_t number_of(const std::vector<uint8_t>& d) {
  uint32_t n = 0;
  std::memcpy(&n, d.data(), 4);
  return n;
}

struct Delivery {
  uint32_t n;
  uint64_t sent_us, at_us;
};

// Offers `count` datagrams, one every `interval_us`, and runs the clock in 100 µs steps until the
// line is empty; returns what came out and when.
std::vector<Delivery> run(DelayLine& line, uint32_t count, uint64_t interval_us, size_t size = 8) {
  std::vector<Delivery> out;
  std::vector<uint8_t> d;
  std::map<uint32_t, uint64_t> sent;
  uint64_t t = 0;
  uint32_t next = 0;
  for (int guard = 0; guard < 100000000 && (next < count || line.held() > 0); ++guard, t += 100) {
    while (next < count && uint64_t(next) * interval_us <= t) {
      sent[next] = t;
      line.offer(t, numbered(next, size));
      ++next;
    }
    while (line.pop_due(t, d)) out.push_back({number_of(d), sent[number_of(d)], t});
  }
  return out;
}

TEST(DelayLine, DelayAndJitterStayInBoundsAndKeepOrder) {
  LinkConditions c;
  c.delay_ms = 50;
  c.jitter_ms = 20;
  DelayLine line(c, 7);
  const auto out = run(line, 2000, 5000);
  ASSERT_EQ(out.size(), 2000u);
  double sum = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double ms = (out[i].at_us - out[i].sent_us) / 1000.0;
    EXPECT_GE(ms, 30 - 0.1);
    EXPECT_LE(ms, 70 + 0.2);
    if (i > 0) {
      EXPECT_GT(out[i].n, out[i - 1].n) << "jitter alone must not reorder";
    }
    sum += ms;
  }
  // Keeping order pulls the mean up from 50 ms (a datagram waits for one drawn later before it),
  // the more the closer they follow each other: here 5 ms apart.
  EXPECT_GT(sum / out.size(), 50);
  EXPECT_LT(sum / out.size(), 60);
}

TEST(DelayLine, LossModelsLoseTheirShareWithTheirBurstLength) {
  struct Case {
    const char* name;
    double loss, burst_loss, burst_len;
    double want_rate, want_run;  // fraction lost, mean length of a run of losses
  };
  const Case cases[] = {
      {"random 2%", 0.02, 0, 4, 0.02, 1.0},
      {"random 5%", 0.05, 0, 4, 0.05, 1.05},
      {"bursts of 4 at 5%", 0, 0.05, 4, 0.05, 4.0},
      {"bursts of 10 at 2%", 0, 0.02, 10, 0.02, 10.0},
  };
  for (const Case& k : cases) {
    LinkConditions c;
    c.loss = k.loss;
    c.burst_loss = k.burst_loss;
    c.burst_len = k.burst_len;
    DelayLine line(c, 42);
    const uint32_t n = 200000;
    const auto out = run(line, n, 100);
    const double rate = 1.0 - double(out.size()) / n;
    EXPECT_NEAR(rate, k.want_rate, k.want_rate * 0.15) << k.name;
    // Runs of lost numbers between deliveries.
    uint64_t runs = 0, lost = 0;
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i].n > out[i - 1].n + 1) {
        ++runs;
        lost += out[i].n - out[i - 1].n - 1;
      }
    ASSERT_GT(runs, 0u) << k.name;
    EXPECT_NEAR(double(lost) / runs, k.want_run, k.want_run * 0.2) << k.name;
    EXPECT_EQ(line.stats().lost_random + line.stats().lost_burst, n - out.size()) << k.name;
  }
}

TEST(DelayLine, DuplicatesAndReorderingAreCountedAndSeen) {
  LinkConditions c;
  c.delay_ms = 20;
  c.duplicate = 0.1;
  c.reorder = 0.05;
  c.reorder_ms = 10;
  DelayLine line(c, 3);
  const uint32_t n = 20000;
  const auto out = run(line, n, 2000);
  EXPECT_EQ(out.size(), n + line.stats().duplicated);
  EXPECT_NEAR(double(line.stats().duplicated) / n, 0.1, 0.015);
  EXPECT_NEAR(double(line.stats().reordered) / n, 0.05, 0.01);
  std::map<uint32_t, int> seen;
  uint64_t overtaken = 0;
  uint32_t highest = 0;
  for (const Delivery& d : out) {
    if (++seen[d.n] == 1 && d.n < highest) ++overtaken;
    highest = std::max(highest, d.n);
  }
  EXPECT_EQ(seen.size(), n);  // nothing lost
  // Held 10 ms with a datagram every 2 ms: every reordered one is overtaken.
  EXPECT_GE(overtaken, line.stats().reordered * 9 / 10);
}

TEST(DelayLine, BandwidthSerialisesAndTheCapsDropTheExcess) {
  LinkConditions c;
  c.delay_ms = 10;
  c.bandwidth = 10000;  // a 1000-byte datagram takes 100 ms
  c.queue_packets = 5;
  DelayLine line(c, 1);
  for (uint32_t i = 0; i < 8; ++i) line.offer(0, numbered(i, 1000));
  EXPECT_EQ(line.stats().dropped_queue, 3u);
  std::vector<uint8_t> d;
  std::vector<uint64_t> at;
  for (uint64_t t = 0; t <= 1000000; t += 1000)
    while (line.pop_due(t, d)) at.push_back(t);
  ASSERT_EQ(at.size(), 5u);
  for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], 110000 + 100000 * i);

  LinkConditions bytes;
  bytes.queue_bytes = 2500;
  DelayLine small(bytes, 1);
  for (uint32_t i = 0; i < 4; ++i) small.offer(0, numbered(i, 1000));
  EXPECT_EQ(small.held(), 2u);
  EXPECT_EQ(small.stats().dropped_queue, 2u);
}

TEST(DelayLine, OutagesDropWhatArrivesInsideTheirWindows) {
  LinkConditions c;
  c.outages = {{1000000, 500000, 0}, {3000000, 100000, 1000000}};  // once at 1 s; at 3 s, 4 s, ... for 0.1 s
  DelayLine line(c, 1);
  std::vector<uint8_t> d;
  uint64_t delivered = 0;
  for (uint64_t t = 0; t < 6000000; t += 10000) {
    line.offer(t, numbered(0));
    while (line.pop_due(t, d)) ++delivered;
  }
  // 600 offered: 50 in the single window, 10 in each of the three repeats before 6 s.
  EXPECT_EQ(line.stats().lost_outage, 80u);
  EXPECT_EQ(delivered, 520u);
  EXPECT_TRUE(c.outages[1].covers(5050000));
  EXPECT_FALSE(c.outages[1].covers(5150000));
  EXPECT_FALSE(c.outages[1].covers(2950000));
}

TEST(DelayLine, TheSameSeedRepeatsARunAndAnotherDoesNot) {
  LinkConditions c;
  c.delay_ms = 30;
  c.jitter_ms = 10;
  c.loss = 0.1;
  c.duplicate = 0.05;
  auto times = [&](uint64_t seed) {
    DelayLine line(c, seed);
    std::vector<uint64_t> v;
    for (const Delivery& d : run(line, 500, 1000)) v.push_back(d.at_us * 100000 + d.n);
    return v;
  };
  EXPECT_EQ(times(9), times(9));
  EXPECT_NE(times(9), times(10));
}

TEST(LinkConditions, NamedSettingsParseAndRefuseBadValues) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {"delay-ms", "75", true},       {"delay-ms", "-1", false},     {"delay-ms", "60001", false},
      {"jitter-ms", "15", true},      {"loss", "0.02", true},         {"loss", "1.5", false},
      {"loss", "nan", false},         {"burst-loss", "0.05", true},   {"burst-loss", "1", false},
      {"burst-len", "0.5", false},    {"duplicate", "0.01", true},    {"reorder", "0.01", true},
      {"reorder-ms", "40", true},     {"bandwidth", "20000", true},   {"bandwidth", "12k", false},
      {"outage", "10+2", true},       {"outage", "10+2/30", true},    {"outage", "10+2/1", false},
      {"outage", "10", false},        {"outage", "5+0", false},       {"queue-packets", "0", false},
      {"queue-bytes", "100", false},  {"speed", "1", false},
  };
  for (const Case& k : cases) {
    LinkConditions c;
    std::string error;
    EXPECT_EQ(apply_condition(c, k.name, k.value, error), k.ok) << k.name << "=" << k.value << ": " << error;
    if (!k.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  LinkConditions c;
  std::string error;
  ASSERT_TRUE(apply_condition(c, "outage", "10+2/30", error));
  ASSERT_TRUE(apply_condition(c, "outage", "1.5+0.25", error));
  ASSERT_EQ(c.outages.size(), 2u);  // outages add up; other settings replace
  EXPECT_EQ(c.outages[0], (Outage{10000000, 2000000, 30000000}));
  EXPECT_EQ(c.outages[1], (Outage{1500000, 250000, 0}));
}

}  // namespace
}  // namespace rf::netsim
