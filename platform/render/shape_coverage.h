#pragma once
// How much of a pixel a built-in shape covers, from a signed distance in pixels: the shape is
// inscribed in a rectangle of half sizes (hw, hh) centred on the origin, (u, v) is the pixel
// centre in the shape's own axes (v up). A one-pixel ramp at the edge smooths it.
#include <algorithm>
#include <cmath>

#include "shape.h"

namespace rf::render {

inline float edge_coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

inline float box_distance(float u, float v, float hw, float hh) { return std::max(std::abs(u) - hw, std::abs(v) - hh); }

// Close to the true distance near the edge of an ellipse, which is all the ramp needs.
inline float ellipse_distance(float u, float v, float a, float b) {
  if (a == b) return std::sqrt(u * u + v * v) - a;  // a circle: exact and cheaper
  const float k0 = std::sqrt((u / a) * (u / a) + (v / b) * (v / b));
  const float k1 = std::sqrt((u / (a * a)) * (u / (a * a)) + (v / (b * b)) * (v / (b * b)));
  if (k1 == 0) return -std::min(a, b);
  return k0 * (k0 - 1) / k1;
}

// Apex at the top centre, base along the bottom edge.
inline float triangle_distance(float u, float v, float hw, float hh) {
  const float len = std::sqrt(4 * hh * hh + hw * hw);
  const float bottom = -hh - v;
  const float right = (2 * hh * (u - hw) + hw * (v + hh)) / len;
  const float left = (2 * hh * (-u - hw) + hw * (v + hh)) / len;
  return std::max(bottom, std::max(right, left));
}

inline float shape_coverage(Shape shape, float u, float v, float hw, float hh, float ring_inner) {
  switch (shape) {
    case Shape::square:
      return edge_coverage(box_distance(u, v, hw, hh));
    case Shape::circle:
      return edge_coverage(ellipse_distance(u, v, hw, hh));
    case Shape::triangle:
      return edge_coverage(triangle_distance(u, v, hw, hh));
    case Shape::ring: {
      const float outer = edge_coverage(ellipse_distance(u, v, hw, hh));
      if (outer <= 0 || ring_inner <= 0) return outer;
      return outer * (1 - edge_coverage(ellipse_distance(u, v, hw * ring_inner, hh * ring_inner)));
    }
  }
  return 0;
}

}  // namespace rf::render
