/*
 * Compares a shown path with the true one in two passes. The first tries each whole-millisecond
 * lag and keeps the one with the smallest mean squared error; the second goes over the frames
 * again at that lag to gather errors, stalls, teleports and gaps. Both skip frames for which the
 * shifted truth has no value.
 */
#include "smoothness.h"

#include <cmath>

namespace rf::bench {
namespace {

// The truth at `t` seconds, linear between frames; nothing before the first frame.
std::optional<Vec3> truth_at(const std::vector<Vec3>& truth, double t, double step) {
  if (t < 0) return std::nullopt;
  const double f = t / step;
  const size_t i = static_cast<size_t>(f);
  // Interpolation needs the next entry too, so the last frame's own time gives nothing. With 1/60
  // steps, t = 0.025 gives f = 1.5, halfway between entries 1 and 2.
  if (i + 1 >= truth.size()) return std::nullopt;
  const float u = static_cast<float>(f - i);
  return truth[i] + (truth[i + 1] - truth[i]) * u;
}

double sq(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
}

}  // namespace

Smoothness measure(const std::vector<Vec3>& truth, const std::vector<std::optional<Vec3>>& shown, size_t from,
                   const SmoothnessRules& rules) {
  Smoothness s;
  const size_t n = std::min(truth.size(), shown.size());
  // The best shift, to the millisecond.
  double best = INFINITY;
  for (double lag = 0; lag <= rules.max_delay_ms; lag += 1) {
    double sum = 0;
    size_t count = 0;
    for (size_t k = from; k < n; ++k) {
      if (!shown[k]) continue;
      const auto t = truth_at(truth, k * rules.step_s - lag / 1000, rules.step_s);
      if (!t) continue;
      sum += sq(*shown[k], *t);
      ++count;
    }
    // Larger lags push early frames before the truth begins, so a lag must cover at least half the
    // frames, or a few close matches could win. On a tie the smallest lag stays.
    if (count > 0 && count * 2 >= n - from && sum / count < best) {
      best = sum / count;
      s.delay_ms = lag;
    }
  }
  double sum = 0;
  for (size_t k = from; k < n; ++k) {
    if (!shown[k]) {
      ++s.missing;
      continue;
    }
    const auto t = truth_at(truth, k * rules.step_s - s.delay_ms / 1000, rules.step_s);
    if (!t) continue;
    ++s.frames;
    const double e = sq(*shown[k], *t);
    sum += e;
    s.max = std::max(s.max, std::sqrt(e));
    // A step needs two neighbouring shown frames, so reappearing after a gap is not a teleport.
    if (k == 0 || !shown[k - 1]) continue;
    const float moved = distance(*shown[k], *shown[k - 1]);
    const auto before = truth_at(truth, (k - 1) * rules.step_s - s.delay_ms / 1000, rules.step_s);
    if (moved > rules.teleport_units) ++s.teleports;
    if (before && moved < rules.stand_units && distance(*t, *before) > rules.moving_units) ++s.stall_frames;
  }
  s.rms = s.frames ? std::sqrt(sum / s.frames) : 0;
  return s;
}

}  // namespace rf::bench
