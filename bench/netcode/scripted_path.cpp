/*
 * Walks a point through a fixed list of timed segments and records its position and firing flag
 * once per frame. The clock picks the segment, while the position carries over from frame to
 * frame, so each segment starts where the last one ended. A phase therefore changes which segment
 * comes first, not where the path begins.
 */
#include "scripted_path.h"

#include <cmath>
#include <cstdint>

namespace rf::bench {
namespace {

constexpr float kWalk = 15;   // the avatar's own speed
constexpr float kDash = 45;

struct Segment {
  enum Kind { Line, Stop, Arc, Home } kind;
  double seconds;
  Vec3 direction{};  // Line: unit direction
  float speed = kWalk;
  bool firing = true;
};

const std::vector<Segment>& loop() {
  const float d = 0.70710678f;
  static const std::vector<Segment> segments = {
      {Segment::Line, 2.0, {1, 0, 0}},
      {Segment::Line, 1.5, {0, 1, 0}},                  // a right-angle turn
      {Segment::Stop, 1.0, {}, 0, false},
      {Segment::Line, 0.4, {-1, 0, 0}, kDash},          // a dash
      {Segment::Arc, 3.0},                              // a circle of radius 8 at walking speed
      {Segment::Stop, 0.5, {}, 0, true},
      {Segment::Line, 2.0, {-d, -d, 0}},
      {Segment::Line, 0.3, {0, 1, 0}, kDash},
      {Segment::Line, 1.0, {1, 0, 0}},
      {Segment::Line, 1.0, {-1, 0, 0}},                 // straight back: a reversal
      {Segment::Home, 6.0},                             // back to the start at walking speed
  };
  return segments;
}

}  // namespace

std::vector<PathStep> scripted_path(Vec3 origin, double seconds, double step, double phase) {
  std::vector<PathStep> out;
  const auto& segments = loop();
  double loop_seconds = 0;
  for (const Segment& s : segments) loop_seconds += s.seconds;
  Vec3 p = origin;
  float arc_angle = 0;
  Vec3 arc_centre{};
  // Matches no index, so the first frame counts as entering its segment, and a phase that lands
  // inside Arc still gets a centre.
  size_t current = SIZE_MAX;
  const size_t frames = static_cast<size_t>(seconds / step);
  for (size_t f = 0; f < frames; ++f) {
    // The segments add up to 18.7 seconds, so 19.7 wraps to 1.0.
    const double t = std::fmod(f * step + phase, loop_seconds);
    size_t i = 0;
    double start = 0;
    while (i + 1 < segments.size() && t >= start + segments[i].seconds) start += segments[i++].seconds;
    const Segment& s = segments[i];
    if (i != current) {
      current = i;
      if (s.kind == Segment::Arc) {
        // The centre lies 8 below p and the angle starts at a quarter turn, so the circle begins
        // at p without a jump.
        arc_centre = p + Vec3{0, -8, 0};
        arc_angle = 1.5707963f;
      }
    }
    const float dt = static_cast<float>(step);
    switch (s.kind) {
      case Segment::Line: p = p + s.direction * (s.speed * dt); break;
      case Segment::Stop: break;
      case Segment::Arc:
        // 15 / 8 is 1.875 radians a second, clockwise; 3 seconds give 5.625, short of a full turn.
        arc_angle -= kWalk / 8 * dt;
        p = arc_centre + Vec3{8 * std::cos(arc_angle), 8 * std::sin(arc_angle), 0};
        break;
      case Segment::Home: p = move_towards(p, origin, kWalk * dt); break;
    }
    out.push_back({p, s.firing});
  }
  return out;
}

}  // namespace rf::bench
