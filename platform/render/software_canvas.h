#pragma once
// An RGBA8 picture in memory that draws with "source over" alpha blending and anti-aliased edges.
// Raster pixels: origin top-left, y down; pixel (x, y) covers [x, x+1) x [y, y+1). Nothing is ever
// written outside the canvas or the clip box; non-finite or degenerate geometry draws nothing.
#include <cstdint>
#include <vector>

#include "draw_list.h"
#include "picture.h"
#include "shape.h"

namespace rf::render {

class SoftwareCanvas {
 public:
  // Sides below 1 make an empty canvas.
  SoftwareCanvas(int width, int height, Rgba8 fill = {0, 0, 0, 255});

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<Rgba8>& pixels() const { return pixels_; }
  // Transparent black outside the canvas.
  Rgba8 pixel(int x, int y) const;

  void clear(Rgba8 color);
  // Drawing stays inside `box` (and the canvas) until reset_clip().
  void set_clip(const Box& box);
  void reset_clip();
  const Box& clip() const { return clip_; }

  // Pixels whose centres lie inside the box, blended with `color`.
  void fill_box(const Box& box, Rgba8 color);
  // A frame of `thickness` pixels along the inside of the box.
  void stroke_box(const Box& box, float thickness, Rgba8 color);
  // A built-in shape inscribed in the quad; `fill` keeps the left fraction (0..1) of it.
  // `ring_inner` is the hole of a ring, as a fraction of its outer radius.
  void fill_shape(const Quad& quad, Shape shape, Rgba8 color, float fill = 1, float ring_inner = 0.75f);
  void fill_circle(Point centre, float radius, Rgba8 color);
  // The picture stretched over the quad (bilinear), multiplied by `tint`.
  void draw_picture(const Quad& quad, const Picture& picture, Rgba8 tint, float fill = 1);
  // Blends `color` through an 8-bit coverage mask whose top-left corner lands on (x, y).
  void blend_mask(int x, int y, int w, int h, const uint8_t* coverage, int stride, Rgba8 color);
  // One pixel, `color` at `coverage` (0..1) of its alpha.
  void blend(int x, int y, Rgba8 color, float coverage);

 private:
  struct Span {
    int x0, y0, x1, y1;  // pixel range [x0, x1) x [y0, y1) inside canvas and clip
  };
  Span clipped(float x0, float y0, float x1, float y1) const;
  Span quad_span(const Quad& quad) const;
  Rgba8& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  int width_ = 0, height_ = 0;
  std::vector<Rgba8> pixels_;
  Box clip_;
};

}  // namespace rf::render
