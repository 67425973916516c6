#include "outline_raster.h"

#include <algorithm>
#include <cmath>

namespace rf::render {
namespace {

struct Region {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The pixels inside `within` that the cover touches, grown by `grow` and kept inside the picture.
Region covered(const std::vector<float>& a, int w, int h, const Region& within, int grow) {
  Region r{w, h, 0, 0};
  for (int y = within.y0; y < within.y1; ++y)
    for (int x = within.x0; x < within.x1; ++x)
      if (a[static_cast<size_t>(y) * w + x] > 0) {
        r.x0 = std::min(r.x0, x), r.x1 = std::max(r.x1, x + 1);
        r.y0 = std::min(r.y0, y), r.y1 = std::max(r.y1, y + 1);
      }
  if (r.empty()) return r;
  return {std::max(r.x0 - grow, 0), std::max(r.y0 - grow, 0), std::min(r.x1 + grow, w), std::min(r.y1 + grow, h)};
}

// One pass of the separable blur over the region, along x (dx = 1) or y; edges clamp, as a
// texture sampled with clamp-to-edge does.
void blur(const std::vector<float>& in, std::vector<float>& out, int w, int h, const Region& r,
          const std::vector<float>& k, bool along_x) {
  const int n = static_cast<int>(k.size()) - 1;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      float sum = in[static_cast<size_t>(y) * w + x] * k[0];
      for (int i = 1; i <= n; ++i) {
        const int lo = along_x ? std::max(x - i, 0) : std::max(y - i, 0);
        const int hi = along_x ? std::min(x + i, w - 1) : std::min(y + i, h - 1);
        const size_t a = along_x ? static_cast<size_t>(y) * w + lo : static_cast<size_t>(lo) * w + x;
        const size_t b = along_x ? static_cast<size_t>(y) * w + hi : static_cast<size_t>(hi) * w + x;
        sum += (in[a] + in[b]) * k[static_cast<size_t>(i)];
      }
      out[static_cast<size_t>(y) * w + x] = sum;
    }
}

// Bilinear sample at picture coordinates (pixel centres at +0.5), clamped to the edges.
float sample(const std::vector<float>& v, int w, int h, float u, float t) {
  u = std::clamp(u - 0.5f, 0.0f, static_cast<float>(w - 1));
  t = std::clamp(t - 0.5f, 0.0f, static_cast<float>(h - 1));
  const int x = std::min(static_cast<int>(u), w - 1), y = std::min(static_cast<int>(t), h - 1);
  const int x1 = std::min(x + 1, w - 1), y1 = std::min(y + 1, h - 1);
  const float fx = u - static_cast<float>(x), fy = t - static_cast<float>(y);
  auto at = [&](int i, int j) { return v[static_cast<size_t>(j) * w + i]; };
  const float top = at(x, y) + (at(x1, y) - at(x, y)) * fx;
  const float bottom = at(x, y1) + (at(x1, y1) - at(x, y1)) * fx;
  return top + (bottom - top) * fy;
}

}  // namespace

std::vector<float> outline_kernel(float radius) {
  if (!(radius > 0) || !std::isfinite(radius)) return {};
  const int n = std::min(static_cast<int>(std::ceil(radius)), kMaxOutlineTaps);
  const float sigma = std::max(radius / 2, 0.5f);
  std::vector<float> k(static_cast<size_t>(n) + 1);
  float total = 0;
  for (int i = 0; i <= n; ++i) {
    k[static_cast<size_t>(i)] = std::exp(-static_cast<float>(i * i) / (2 * sigma * sigma));
    total += i == 0 ? k[0] : 2 * k[static_cast<size_t>(i)];
  }
  for (float& w : k) w /= total;
  return k;
}

void draw_outline(SoftwareCanvas& canvas, const Picture& cover, const OutlineCommand& c) {
  const std::vector<float> k = outline_kernel(c.radius);
  const int w = cover.width, h = cover.height;
  if (k.empty() || w < 1 || h < 1 || !(c.box.width() > 0) || !(c.box.height() > 0) || c.color.a == 0) return;
  // Where to look for the cover: the command's reach when it gives one, else the whole picture.
  Region within{0, 0, w, h};
  if (c.reach.x1 > c.reach.x0 && c.reach.y1 > c.reach.y0)
    within = {std::clamp(static_cast<int>(std::floor(c.reach.x0)), 0, w), std::clamp(static_cast<int>(std::floor(c.reach.y0)), 0, h),
              std::clamp(static_cast<int>(std::ceil(c.reach.x1)), 0, w), std::clamp(static_cast<int>(std::ceil(c.reach.y1)), 0, h)};
  std::vector<float> a(static_cast<size_t>(w) * h, 0.0f);
  for (int y = within.y0; y < within.y1; ++y)
    for (int x = within.x0; x < within.x1; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      a[i] = cover.pixels[i].a / 255.0f;
    }
  const int n = static_cast<int>(k.size()) - 1;
  const Region r = covered(a, w, h, within, n + 1);
  if (r.empty()) return;
  std::vector<float> across(a.size(), 0.0f), amount(a.size(), 0.0f);
  // The horizontal pass also covers the rows the vertical one reads.
  blur(a, across, w, h, r, k, true);
  blur(across, amount, w, h, r, k, false);
  // How much outline each picture pixel takes, then that stretched over the canvas (bilinear), as
  // the OpenGL back end does it.
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      amount[i] = outline_amount(a[i], amount[i], c.strength);
    }
  const float sx = c.box.width() / static_cast<float>(w), sy = c.box.height() / static_cast<float>(h);
  const int px0 = std::max(0, static_cast<int>(std::floor(c.box.x0 + r.x0 * sx)));
  const int py0 = std::max(0, static_cast<int>(std::floor(c.box.y0 + r.y0 * sy)));
  const int px1 = std::min(canvas.width(), static_cast<int>(std::ceil(c.box.x0 + r.x1 * sx)));
  const int py1 = std::min(canvas.height(), static_cast<int>(std::ceil(c.box.y0 + r.y1 * sy)));
  for (int y = py0; y < py1; ++y)
    for (int x = px0; x < px1; ++x) {
      const float u = (static_cast<float>(x) + 0.5f - c.box.x0) / sx, t = (static_cast<float>(y) + 0.5f - c.box.y0) / sy;
      const float cover_here = sample(amount, w, h, u, t);
      if (cover_here > 0.002f) canvas.blend(x, y, c.color, cover_here);
    }
}

}  // namespace rf::render
