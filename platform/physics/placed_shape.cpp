/*
 * Answers overlap, point and ray questions about one circle or box. place() sets the transform,
 * angle and bounds together, so the cheap bounds test and the exact tests agree on the position. A
 * default-made shape has no usable transform or bounds until place() runs.
 */
#include "placed_shape.h"

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>

namespace rf::phys {
namespace {

b2PolygonShape box_shape(b2Vec2 half, b2Vec2 offset) {
  b2PolygonShape box;
  box.SetAsBox(half.x, half.y, offset, 0);
  box.m_radius = 0;  // the skin only serves Box2D's solver, which is not used: boxes are exact
  return box;
}

b2CircleShape circle_shape(float radius, b2Vec2 offset) {
  b2CircleShape circle;
  circle.m_radius = radius;
  circle.m_p = offset;
  return circle;
}

}  // namespace

PlacedShape::PlacedShape(const BodyDef& def)
    : kind_(def.shape),
      half_(def.shape == ShapeKind::circle ? b2Vec2(def.radius, def.radius) : b2Vec2(def.half_width, def.half_height)),
      offset_(def.offset_x, def.offset_y) {
  place(def.x, def.y, def.angle);
}

void PlacedShape::place(float x, float y, float angle) {
  xf_.Set(b2Vec2(x, y), angle);
  angle_ = angle;
  // The offset turns with the body: offset (1, 0) after a quarter turn puts the centre at (x, y +
  // 1).
  const b2Vec2 c = centre();
  const float cos = std::fabs(xf_.q.c), sin = std::fabs(xf_.q.s);
  // Half size of the upright rectangle round the turned box. Half extents (2, 1) turned by 90
  // degrees have cos 0 and sin 1, giving (1, 2).
  const b2Vec2 reach = is_circle() ? half_ : b2Vec2(cos * half_.x + sin * half_.y, sin * half_.x + cos * half_.y);
  bounds_.lowerBound = c - reach;
  bounds_.upperBound = c + reach;
}

bool PlacedShape::contains(b2Vec2 point) const {
  if (is_circle()) return b2DistanceSquared(point, centre()) <= half_.x * half_.x;
  const b2Vec2 local = b2MulT(xf_, point) - offset_;
  return std::fabs(local.x) <= half_.x && std::fabs(local.y) <= half_.y;
}

// The box's nearest point to the circle's centre, found in the box's own frame.
bool PlacedShape::circle_meets_box(const PlacedShape& box) const {
  // A centre inside the box is its own nearest point, so the distance is 0 and the two overlap.
  // With half extents (2, 1), radius 3 and local (5, 1), the nearest point is (2, 1) and 9 <= 9
  // counts as touching.
  const b2Vec2 local = b2MulT(box.xf_, centre()) - box.offset_;
  const b2Vec2 nearest(std::clamp(local.x, -box.half_.x, box.half_.x), std::clamp(local.y, -box.half_.y, box.half_.y));
  return b2DistanceSquared(local, nearest) <= half_.x * half_.x;
}

bool PlacedShape::overlaps(const PlacedShape& other) const {
  if (is_circle() && other.is_circle()) {
    const float reach = half_.x + other.half_.x;
    return b2DistanceSquared(centre(), other.centre()) <= reach * reach;
  }
  if (is_circle()) return circle_meets_box(other);
  if (other.is_circle()) return other.circle_meets_box(*this);
  const b2PolygonShape a = box_shape(half_, offset_), b = box_shape(other.half_, other.offset_);
  return b2TestOverlap(&a, 0, &b, 0, xf_, other.xf_);
}

bool PlacedShape::ray_cast(b2Vec2 p1, b2Vec2 p2, float max_fraction, b2RayCastOutput& out) const {
  b2RayCastInput input;
  input.p1 = p1;
  input.p2 = p2;
  input.maxFraction = max_fraction;
  if (is_circle()) return circle_shape(half_.x, offset_).RayCast(&out, input, xf_, 0);
  return box_shape(half_, offset_).RayCast(&out, input, xf_, 0);
}

}  // namespace rf::phys
