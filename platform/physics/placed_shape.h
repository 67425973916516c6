#pragma once
// One body's collider in world space: a circle or a box placed by a position and angle, with its
// bounds kept up to date. Circles, and circles against boxes, are tested here directly; box
// against box and every ray test go to Box2D's geometry (GJK and its shape ray casts). Kept small
// (no Box2D shape objects inside) so that thousands stay in cache.
#include <box2d/b2_collision.h>
#include <box2d/b2_math.h>

#include "body_def.h"

namespace rf::phys {

class PlacedShape {
 public:
  PlacedShape() = default;
  // The definition must have been checked (positive, finite sizes).
  explicit PlacedShape(const BodyDef& def);

  void place(float x, float y, float angle);
  float x() const { return xf_.p.x; }
  float y() const { return xf_.p.y; }
  float angle() const { return angle_; }
  const b2AABB& bounds() const { return bounds_; }

  // Touching counts as overlapping.
  bool overlaps(const PlacedShape& other) const;
  bool contains(b2Vec2 point) const;
  // Where the segment p1 -> p2 enters the shape, as a fraction of it; false when it does not
  // (including when p1 is inside: ask contains() for that).
  bool ray_cast(b2Vec2 p1, b2Vec2 p2, float max_fraction, b2RayCastOutput& out) const;

 private:
  bool is_circle() const { return kind_ == ShapeKind::circle; }
  b2Vec2 centre() const { return b2Mul(xf_, offset_); }
  bool circle_meets_box(const PlacedShape& box) const;

  ShapeKind kind_ = ShapeKind::box;
  b2Vec2 half_{0.5f, 0.5f};  // box half extents; x holds a circle's radius
  b2Vec2 offset_{0, 0};
  b2Transform xf_;
  float angle_ = 0;
  b2AABB bounds_;
};

}  // namespace rf::phys
