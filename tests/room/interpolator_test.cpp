// The remote copies' interpolator against a table of link troubles: samples late, lost, twice,
// out of order, the sender's clock jumping or wrapping, and a real jump of the object. The owner
// circles (so that guessing ahead is never exact) and sends every 50 ms; the copy is read every
// frame of 1/60 s and compared with the owner's path shifted by the delay that fits best.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "transform_interpolator.h"

namespace rf::room {
namespace {

constexpr double kSpeed = 10;    // units per second, on a circle of radius 10
constexpr double kSendMs = 50;
constexpr double kRunMs = 8000;
constexpr double kFrameMs = 1000.0 / 60;

Vec3 truth_at(double ms, double teleport_at_ms) {
  const double a = ms / 1000 * kSpeed / 10;
  Vec3 p{static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)), 0};
  if (teleport_at_ms > 0 && ms >= teleport_at_ms) p.x += 50;
  return p;
}

// A sample sent at `sent_ms` and how it travels: when it arrives (nullopt: lost), and the time
// the sender's clock stamps on it.
struct Trip {
  std::optional<double> arrive_ms;
  uint32_t stamp;
};

struct Case {
  const char* name;
  std::function<std::vector<Trip>(double sent_ms, int k)> travel;  // zero or more arrivals per sample
  double teleport_at_ms = 0;
  size_t max_stall_frames = 0;
  size_t teleports = 0;
  double max_rms = 0.15;
  uint64_t duplicates = 0, reordered_at_least = 0, clock_resets = 0;
  uint32_t stamp_base = 0;
};

constexpr double kBaseDelay = 80;

std::vector<Trip> on_time(double sent, uint32_t stamp) { return {{sent + kBaseDelay, stamp}}; }

struct Outcome {
  size_t stalls = 0, teleports = 0;
  double rms = 0, delay = 0;
};

Outcome run(const Case& c, TransformInterpolator& interp) {
  struct Arrival {
    double at;
    TransformSample sample;
  };
  std::multimap<double, TransformSample> arrivals;
  for (int k = 0; k * kSendMs < kRunMs; ++k) {
    const double sent = k * kSendMs;
    for (const Trip& t : c.travel(sent, k)) {
      if (!t.arrive_ms) continue;
      TransformSample s;
      s.time_ms = t.stamp;
      const Vec3 p = truth_at(sent, c.teleport_at_ms);
      s.position = p;
      arrivals.emplace(*t.arrive_ms, s);
    }
  }
  std::vector<Vec3> shown;
  std::vector<double> frame_ms;
  auto next = arrivals.begin();
  for (double now = 0; now < kRunMs + 300; now += kFrameMs) {
    for (; next != arrivals.end() && next->first <= now; ++next) interp.push(next->second, static_cast<uint64_t>(now));
    TransformPose pose;
    if (!interp.pose_at(static_cast<uint64_t>(now), pose)) continue;
    shown.push_back(pose.position);
    frame_ms.push_back(now);
  }
  // The best-fitting shift, and the error at it, from the second second on.
  Outcome o;
  double best = INFINITY;
  for (double lag = 0; lag <= 500; lag += 1) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (frame_ms[i] < 1000 || frame_ms[i] - lag > kRunMs - kSendMs) continue;
      const Vec3 t = truth_at(frame_ms[i] - lag, c.teleport_at_ms);
      const double dx = shown[i].x - t.x, dy = shown[i].y - t.y;
      sum += dx * dx + dy * dy;
      ++n;
    }
    if (n && sum / n < best) {
      best = sum / n;
      o.delay = lag;
    }
  }
  o.rms = std::sqrt(best);
  for (size_t i = 1; i < shown.size(); ++i) {
    if (frame_ms[i] < 1000) continue;
    const double dx = shown[i].x - shown[i - 1].x, dy = shown[i].y - shown[i - 1].y;
    const double moved = std::sqrt(dx * dx + dy * dy);
    if (moved > 1.5) ++o.teleports;
    if (moved < 0.001 && frame_ms[i] - o.delay < kRunMs - kSendMs) ++o.stalls;
  }
  return o;
}

uint32_t stamp_of(double sent) { return static_cast<uint32_t>(sent); }

TEST(TransformInterpolator, RidesOutLinkTroubles) {
  const Case cases[] = {
      {"steady", [](double s, int) { return on_time(s, stamp_of(s)); }},
      {"jitter of ±30 ms",
       [](double s, int k) { return std::vector<Trip>{{s + kBaseDelay + ((k * 37) % 61 - 30), stamp_of(s)}}; }},
      {"every tenth sample 120 ms late",
       [](double s, int k) { return std::vector<Trip>{{s + kBaseDelay + (k % 10 == 0 ? 120 : 0), stamp_of(s)}}; }},
      {"three in a row lost every two seconds",
       [](double s, int k) { return k % 40 < 3 && k > 20 ? std::vector<Trip>{} : on_time(s, stamp_of(s)); },
       0, 0, 0, 0.3},
      {"every other one lost",
       [](double s, int k) { return k % 2 ? std::vector<Trip>{} : on_time(s, stamp_of(s)); }, 0, 0, 0, 0.3},
      {"every sample twice",
       [](double s, int) { return std::vector<Trip>{{s + kBaseDelay, stamp_of(s)}, {s + kBaseDelay + 25, stamp_of(s)}}; },
       0, 0, 0, 0.15, 160},
      {"neighbours swapped",
       [](double s, int k) { return std::vector<Trip>{{s + kBaseDelay + (k % 2 ? -45 : 45), stamp_of(s)}}; },
       0, 0, 0, 0.15, 0, 60},
      {"sender clock jumps back at 4 s",
       [](double s, int) { return on_time(s, stamp_of(s) + (s >= 4000 ? 0u : 900000u)); }, 0, 6, 0, 0.4, 0, 0, 1},
      {"sender clock jumps ahead at 4 s",
       [](double s, int) { return on_time(s, stamp_of(s) + (s >= 4000 ? 3600000u : 0u)); }, 0, 6, 0, 0.4, 0, 0, 1},
      {"sender clock wraps at 2^32",
       [](double s, int) { return on_time(s, static_cast<uint32_t>(uint64_t(0xFFFFF000u) + uint64_t(s))); }},
      // The last interval before the jump is held: the copy jumps where the owner did, not earlier.
      {"the object jumps 50 units at 4 s", [](double s, int) { return on_time(s, stamp_of(s)); }, 4000, 3, 1, 3.0},
  };
  for (const Case& c : cases) {
    TransformInterpolator interp;
    const Outcome o = run(c, interp);
    SCOPED_TRACE(c.name);
    EXPECT_LE(o.stalls, c.max_stall_frames);
    EXPECT_EQ(o.teleports, c.teleports);
    EXPECT_LT(o.rms, c.max_rms);
    EXPECT_EQ(interp.duplicates(), c.duplicates);
    EXPECT_GE(interp.reordered(), c.reordered_at_least);
    EXPECT_EQ(interp.clock_resets(), c.clock_resets);
    // Bounded: the copy is never shown further behind than the jitter buffer allows.
    EXPECT_LE(interp.delay_ms(), InterpolationSettings{}.max_delay_ms + 50.0);
    EXPECT_LT(o.delay, kBaseDelay + InterpolationSettings{}.max_delay_ms);
  }
}

TEST(TransformInterpolator, TheDelayFollowsTheJitterBothWays) {
  // Quiet, then 100 ms of spread for a while, then quiet again: the buffer grows, then shrinks back.
  TransformInterpolator interp;
  TransformPose pose;
  double quiet = 0, rough = 0, calm_again = 0;
  for (int k = 0; k < 600; ++k) {
    const double sent = k * kSendMs;
    const bool noisy = k >= 200 && k < 400;
    const double arrive = sent + kBaseDelay + (noisy ? (k * 53) % 101 : 0);
    TransformSample s;
    s.time_ms = stamp_of(sent);
    s.position = truth_at(sent, 0);
    interp.push(s, static_cast<uint64_t>(arrive));
    interp.pose_at(static_cast<uint64_t>(arrive), pose);
    if (k == 199) quiet = interp.delay_ms();
    if (k == 399) rough = interp.delay_ms();
    if (k == 599) calm_again = interp.delay_ms();
  }
  EXPECT_LT(quiet, 80);
  EXPECT_GT(rough, quiet + 60);
  EXPECT_LE(rough, InterpolationSettings{}.max_delay_ms);
  EXPECT_LT(calm_again, quiet + 15);
}

}  // namespace
}  // namespace rf::room
