#include "software_canvas.h"

#include <algorithm>
#include <cmath>

#include "shape_coverage.h"

namespace rf::render {
namespace {

// Thinner shapes cover nothing visible, and would divide by almost zero.
constexpr float kMinHalfSide = 1e-3f;

bool finite(float a) { return std::isfinite(a); }

bool usable(const Quad& q) {
  return finite(q.centre.x) && finite(q.centre.y) && finite(q.axis_x.x) && finite(q.axis_x.y) && finite(q.axis_y.x) &&
         finite(q.axis_y.y) && finite(q.half_w) && finite(q.half_h) && q.half_w > kMinHalfSide &&
         q.half_h > kMinHalfSide;
}

// First pixel index whose centre is at or after `edge`, clamped to [0, limit].
int first_pixel(float edge, int limit) {
  const float i = std::ceil(edge - 0.5f);
  return static_cast<int>(std::clamp(i, 0.0f, static_cast<float>(limit)));
}

uint8_t mix(float src, float dst, float a) { return static_cast<uint8_t>(src * a + dst * (1 - a) + 0.5f); }

// Source over destination, straight alpha; `coverage` scales the source's alpha.
[[gnu::always_inline]] inline void blend_pixel(Rgba8& dst, Rgba8 src, float coverage) {
  const float a = src.a * (1.0f / 255) * coverage;
  if (a <= 0) return;
  if (a >= 1) {
    dst = {src.r, src.g, src.b, 255};
    return;
  }
  if (dst.a == 255) {
    dst = {mix(src.r, dst.r, a), mix(src.g, dst.g, a), mix(src.b, dst.b, a), 255};
    return;
  }
  // Over a translucent pixel the colours are weighted by the alpha each side brings.
  const float da = dst.a * (1.0f / 255) * (1 - a);
  const float out = a + da;
  auto ch = [&](uint8_t s, uint8_t d) { return static_cast<uint8_t>((s * a + d * da) / out + 0.5f); };
  dst = {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), static_cast<uint8_t>(out * 255 + 0.5f)};
}

}  // namespace

SoftwareCanvas::SoftwareCanvas(int width, int height, Rgba8 fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill),
      clip_{0, 0, static_cast<float>(width_), static_cast<float>(height_)} {}

Rgba8 SoftwareCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void SoftwareCanvas::clear(Rgba8 color) { std::fill(pixels_.begin(), pixels_.end(), color); }

void SoftwareCanvas::set_clip(const Box& box) { clip_ = box; }

void SoftwareCanvas::reset_clip() { clip_ = {0, 0, static_cast<float>(width_), static_cast<float>(height_)}; }

SoftwareCanvas::Span SoftwareCanvas::clipped(float x0, float y0, float x1, float y1) const {
  if (!finite(clip_.x0) || !finite(clip_.y0) || !finite(clip_.x1) || !finite(clip_.y1)) return {0, 0, 0, 0};
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return {0, 0, 0, 0};
  // Infinite edges are cut to the clip box here, before anything becomes an int.
  x0 = x0 > clip_.x0 ? x0 : clip_.x0;
  y0 = y0 > clip_.y0 ? y0 : clip_.y0;
  x1 = x1 < clip_.x1 ? x1 : clip_.x1;
  y1 = y1 < clip_.y1 ? y1 : clip_.y1;
  Span s{first_pixel(x0, width_), first_pixel(y0, height_), first_pixel(x1, width_), first_pixel(y1, height_)};
  if (s.x1 < s.x0) s.x1 = s.x0;
  if (s.y1 < s.y0) s.y1 = s.y0;
  return s;
}

SoftwareCanvas::Span SoftwareCanvas::quad_span(const Quad& q) const {
  const float ex = std::abs(q.axis_x.x) * q.half_w + std::abs(q.axis_y.x) * q.half_h + 1;
  const float ey = std::abs(q.axis_x.y) * q.half_w + std::abs(q.axis_y.y) * q.half_h + 1;
  return clipped(q.centre.x - ex, q.centre.y - ey, q.centre.x + ex, q.centre.y + ey);
}

void SoftwareCanvas::blend(int x, int y, Rgba8 color, float coverage) {
  const Span s = clipped(static_cast<float>(x), static_cast<float>(y), x + 1.0f, y + 1.0f);
  if (s.x1 > s.x0 && s.y1 > s.y0) blend_pixel(at(x, y), color, coverage);
}

void SoftwareCanvas::fill_box(const Box& box, Rgba8 color) {
  const Span s = clipped(box.x0, box.y0, box.x1, box.y1);
  for (int y = s.y0; y < s.y1; ++y) {
    Rgba8* row = &pixels_[static_cast<size_t>(y) * width_];
    for (int x = s.x0; x < s.x1; ++x) blend_pixel(row[x], color, 1);
  }
}

void SoftwareCanvas::stroke_box(const Box& b, float t, Rgba8 color) {
  if (!(t > 0)) return;
  t = std::min(t, std::min(b.width(), b.height()) / 2);
  fill_box({b.x0, b.y0, b.x1, b.y0 + t}, color);
  fill_box({b.x0, b.y1 - t, b.x1, b.y1}, color);
  fill_box({b.x0, b.y0 + t, b.x0 + t, b.y1 - t}, color);
  fill_box({b.x1 - t, b.y0 + t, b.x1, b.y1 - t}, color);
}

namespace {

// Narrows [lo, hi] to the offsets d where |a * d + b| <= m; false when none are left.
bool keep_band(float a, float b, float m, float& lo, float& hi) {
  if (std::abs(a) < 1e-6f) return std::abs(b) <= m;
  float d0 = (-m - b) / a, d1 = (m - b) / a;
  if (d0 > d1) std::swap(d0, d1);
  lo = std::max(lo, d0);
  hi = std::min(hi, d1);
  return lo <= hi;
}

}  // namespace

// Calls fn(x, y, u, v, keep) for the pixels of rows [y0, y1) and columns [x0, x1) that lie within
// a pixel of the quad, (u, v) being the pixel centre in the quad's axes. Each row visits only the
// columns where the quad's bands cross it, so turned quads cost their area, not their bounding box.
template <class PixelFn>
void for_each_quad_pixel(const Quad& q, float fill, int x0, int y0, int x1, int y1, PixelFn fn) {
  const float cut = -q.half_w + 2 * q.half_w * std::clamp(fill, 0.0f, 1.0f);
  const float mu = q.half_w + 1, mv = q.half_h + 1;
  for (int y = y0; y < y1; ++y) {
    const float dy = y + 0.5f - q.centre.y;
    float lo = x0 + 0.5f - q.centre.x, hi = x1 - 0.5f - q.centre.x;
    if (!keep_band(q.axis_x.x, dy * q.axis_x.y, mu, lo, hi) || !keep_band(q.axis_y.x, dy * q.axis_y.y, mv, lo, hi))
      continue;
    const int first = std::max(x0, static_cast<int>(std::floor(lo + q.centre.x - 0.5f)));
    const int last = std::min(x1, static_cast<int>(std::ceil(hi + q.centre.x - 0.5f)) + 1);
    for (int x = first; x < last; ++x) {
      const float dx = x + 0.5f - q.centre.x;
      const float u = dx * q.axis_x.x + dy * q.axis_x.y;
      const float v = dx * q.axis_y.x + dy * q.axis_y.y;
      const float keep = fill >= 1 ? 1.0f : edge_coverage(u - cut);
      if (keep > 0) fn(x, y, u, v, keep);
    }
  }
}

void SoftwareCanvas::fill_shape(const Quad& q, Shape shape, Rgba8 color, float fill, float ring_inner) {
  if (!usable(q) || !(fill > 0) || color.a == 0) return;
  const Span s = quad_span(q);
  const float hw = q.half_w, hh = q.half_h;
  // One loop per shape, so the coverage test is inlined rather than chosen per pixel.
  auto run = [&](auto coverage) {
    for_each_quad_pixel(q, fill, s.x0, s.y0, s.x1, s.y1, [&](int x, int y, float u, float v, float keep) {
      const float c = coverage(u, v) * keep;
      if (c > 0) blend_pixel(at(x, y), color, c);
    });
  };
  switch (shape) {
    case Shape::square:
      run([&](float u, float v) { return edge_coverage(box_distance(u, v, hw, hh)); });
      break;
    case Shape::circle:
      run([&](float u, float v) { return edge_coverage(ellipse_distance(u, v, hw, hh)); });
      break;
    case Shape::triangle:
      run([&](float u, float v) { return edge_coverage(triangle_distance(u, v, hw, hh)); });
      break;
    case Shape::ring:
      run([&](float u, float v) { return shape_coverage(Shape::ring, u, v, hw, hh, ring_inner); });
      break;
  }
}

void SoftwareCanvas::fill_circle(Point centre, float radius, Rgba8 color) {
  Quad q;
  q.centre = centre;
  q.half_w = q.half_h = radius;
  fill_shape(q, Shape::circle, color);
}

namespace {

// Bilinear sample with premultiplied weights, so transparent texels do not darken the edges.
Rgba8 sample(const Picture& p, float s, float t) {
  // Clamped as floats first: converting an out-of-range float to int is undefined.
  s = s >= 0 ? std::min(s, static_cast<float>(p.width - 1)) : 0;
  t = t >= 0 ? std::min(t, static_cast<float>(p.height - 1)) : 0;
  const float fx = std::floor(s), fy = std::floor(t);
  const float wx = s - fx, wy = t - fy;
  const int x0 = std::clamp(static_cast<int>(fx), 0, p.width - 1), x1 = std::min(x0 + 1, p.width - 1);
  const int y0 = std::clamp(static_cast<int>(fy), 0, p.height - 1), y1 = std::min(y0 + 1, p.height - 1);
  float r = 0, g = 0, b = 0, a = 0;
  auto add = [&](Rgba8 c, float w) {
    const float wa = w * c.a;
    r += c.r * wa;
    g += c.g * wa;
    b += c.b * wa;
    a += wa;
  };
  add(p.at(x0, y0), (1 - wx) * (1 - wy));
  add(p.at(x1, y0), wx * (1 - wy));
  add(p.at(x0, y1), (1 - wx) * wy);
  add(p.at(x1, y1), wx * wy);
  if (a <= 0) return {0, 0, 0, 0};
  return {static_cast<uint8_t>(r / a + 0.5f), static_cast<uint8_t>(g / a + 0.5f), static_cast<uint8_t>(b / a + 0.5f),
          static_cast<uint8_t>(a + 0.5f)};
}

uint8_t modulate(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

}  // namespace

void SoftwareCanvas::draw_picture(const Quad& q, const Picture& p, Rgba8 tint, float fill) {
  if (!usable(q) || !(fill > 0) || tint.a == 0 || p.width <= 0 || p.height <= 0 ||
      p.pixels.size() != static_cast<size_t>(p.width) * p.height)
    return;
  const Span s = quad_span(q);
  const float to_s = p.width / (2 * q.half_w), to_t = p.height / (2 * q.half_h);
  for_each_quad_pixel(q, fill, s.x0, s.y0, s.x1, s.y1, [&](int x, int y, float u, float v, float keep) {
    const float c = edge_coverage(box_distance(u, v, q.half_w, q.half_h)) * keep;
    if (c <= 0) return;
    const Rgba8 t = sample(p, (u + q.half_w) * to_s - 0.5f, (q.half_h - v) * to_t - 0.5f);
    const Rgba8 src{modulate(t.r, tint.r), modulate(t.g, tint.g), modulate(t.b, tint.b), modulate(t.a, tint.a)};
    blend_pixel(at(x, y), src, c);
  });
}

void SoftwareCanvas::blend_mask(int x, int y, int w, int h, const uint8_t* coverage, int stride, Rgba8 color) {
  if (!coverage || w <= 0 || h <= 0) return;
  const Span s =
      clipped(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x) + w, static_cast<float>(y) + h);
  for (int py = s.y0; py < s.y1; ++py) {
    const uint8_t* mrow = coverage + static_cast<size_t>(py - y) * stride;
    Rgba8* row = &pixels_[static_cast<size_t>(py) * width_];
    for (int px = s.x0; px < s.x1; ++px)
      if (const uint8_t m = mrow[px - x]) blend_pixel(row[px], color, m * (1.0f / 255));
  }
}

}  // namespace rf::render
