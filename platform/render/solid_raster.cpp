/*
 * Turns each solid command into screen triangles and blends them into the canvas under a per-pixel
 * depth test. One depth buffer serves the whole list, so solids hide one another as well as their
 * own back faces. Each command's cube is projected with its combined matrix, shaded face by face
 * and then given its pips. Colours are blended over what the canvas already holds, so for
 * see-through colours the order of the commands still matters.
 */
#include "solid_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rf::render {
namespace {

struct V3 {
  float x, y, z;
};

// Smallest w a point may be divided by; it keeps points level with the camera from blowing up.
constexpr float kNearW = 1e-3f;

struct Projector {
  std::array<float, 16> mvp;
  int w, h;
  // Raster x, y and depth (NDC z) of a cube-space point; false behind the camera.
  bool project(V3 p, V3& out) const {
    float c[4];
    // Matrices are column-major, so mvp[12 + r] is the translation.
    for (int r = 0; r < 4; ++r) c[r] = mvp[r] * p.x + mvp[4 + r] * p.y + mvp[8 + r] * p.z + mvp[12 + r];
    // The negated comparison refuses a NaN w as well.
    if (!(c[3] > kNearW)) return false;
    // NDC has y up and the raster has y down, hence 1 - y. On a canvas 200 wide, NDC x 0.5 lands
    // at 150.
    out = {(c[0] / c[3] + 1) * 0.5f * static_cast<float>(w), (1 - c[1] / c[3]) * 0.5f * static_cast<float>(h), c[2] / c[3]};
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
  }
};

// Gives a * b, which applies b first: model, then view and projection.
std::array<float, 16> multiply(const std::array<float, 16>& a, const std::array<float, 16>& b) {
  std::array<float, 16> r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}

class DepthCanvas {
 public:
  explicit DepthCanvas(SoftwareCanvas& canvas)
      : canvas_(canvas), depth_(static_cast<size_t>(canvas.width()) * canvas.height(), std::numeric_limits<float>::infinity()) {}

  void triangle(V3 a, V3 b, V3 c, Rgba8 color) {
    // Signed double area. The weights below are divided by it, so its sign cancels and both
    // windings are filled.
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // A face seen edge-on covers nothing, and its area would make the divisions below useless.
    if (std::abs(area) < 1e-6f) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(canvas_.width() - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(canvas_.height() - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Coverage is tested at the pixel's centre.
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
        const float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
        const float w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        // Depth after the division by w is linear across the screen, so plain weights are exact
        // here.
        const float z = w0 * a.z + w1 * b.z + w2 * c.z;
        // Near and far clipping, done pixel by pixel.
        if (z < -1 || z > 1) continue;
        float& d = depth_[static_cast<size_t>(y) * canvas_.width() + x];
        // Equal depth passes, so the later triangle wins a tie.
        if (z > d) continue;
        d = z;
        canvas_.blend(x, y, color, 1);
      }
  }

 private:
  SoftwareCanvas& canvas_;
  std::vector<float> depth_;
};

struct Face {
  int axis;     // 0 x, 1 y, 2 z
  float sign;   // +1 or -1
};
// The order is a contract: a face's index here also selects its entry in the command's faces and
// pips.
constexpr Face kFaces[6] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};

V3 on_face(const Face& f, float u, float v, float lift) {
  // The other two axes in cyclic order: on a y face (axis 1), u runs along z and v along x.
  const int ua = (f.axis + 1) % 3, va = (f.axis + 2) % 3;
  float p[3];
  p[f.axis] = f.sign * (1 + lift);
  p[ua] = u;
  p[va] = v;
  return {p[0], p[1], p[2]};
}

// Pip centres on a face, in face coordinates from -1 to 1.
std::vector<std::pair<float, float>> pip_layout(int n) {
  const float k = 0.5f;
  switch (n) {
    case 1: return {{0, 0}};
    case 2: return {{-k, -k}, {k, k}};
    case 3: return {{-k, -k}, {0, 0}, {k, k}};
    case 4: return {{-k, -k}, {k, -k}, {-k, k}, {k, k}};
    case 5: return {{-k, -k}, {k, -k}, {0, 0}, {-k, k}, {k, k}};
    case 6: return {{-k, -k}, {0, -k}, {k, -k}, {-k, k}, {0, k}, {k, k}};
    default: return {};
  }
}

Rgba8 shade(Rgba8 c, float light) {
  // Clamped before the cast, since a float outside 0 to 255 does not convert to uint8_t in a
  // defined way.
  auto ch = [light](uint8_t v) { return static_cast<uint8_t>(std::clamp(static_cast<float>(v) * light, 0.0f, 255.0f)); };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// How much of a fixed light, from above and a little in front, a face of this world normal takes.
float light_of(const std::array<float, 16>& model, const Face& f) {
  // Column `axis` of the model matrix is where that cube axis points in the world; its length
  // carries the box's scale, so it is divided out below.
  const float n[3] = {model[f.axis * 4] * f.sign, model[f.axis * 4 + 1] * f.sign, model[f.axis * 4 + 2] * f.sign};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // An axis scaled to nothing has no direction, so the face keeps its full colour.
  if (len == 0) return 1;
  const float l[3] = {0.3f, 0.9f, -0.32f};  // unit length
  const float d = (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / len;
  // Faces turned away from the light keep 0.7 of their colour; one facing straight up gets 0.7 +
  // 0.3 * 0.9 = 0.97.
  return 0.7f + 0.3f * std::max(0.0f, d);
}

void draw_solid(const SolidCommand& s, DepthCanvas& out, int w, int h) {
  const Projector p{multiply(s.view_projection, s.model), w, h};
  for (int fi = 0; fi < 6; ++fi) {
    const Face& f = kFaces[fi];
    V3 q[4];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    bool seen = true;
    // Stops at the first corner that cannot be projected, and the whole face is then left out.
    for (int i = 0; i < 4 && seen; ++i) seen = p.project(on_face(f, corners[i][0], corners[i][1], 0), q[i]);
    if (!seen) continue;
    const Rgba8 color = shade(s.faces[static_cast<size_t>(fi)], light_of(s.model, f));
    out.triangle(q[0], q[1], q[2], color);
    out.triangle(q[0], q[2], q[3], color);
    const int pips = s.pips[static_cast<size_t>(fi)];
    if (pips == 0) continue;
    // Pips stand a hair off the face so they win the depth test against it.
    constexpr int kSides = 10;
    constexpr float kRadius = 0.17f, kLift = 0.01f;
    for (const auto& [u, v] : pip_layout(pips)) {
      V3 centre, ring[kSides];
      bool ok = p.project(on_face(f, u, v, kLift), centre);
      for (int i = 0; i < kSides && ok; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / kSides;
        ok = p.project(on_face(f, u + kRadius * std::cos(a), v + kRadius * std::sin(a), kLift), ring[i]);
      }
      if (!ok) continue;
      // Each pip is a fan of ten triangles round its centre; the modulo joins the last ring point
      // to the first.
      for (int i = 0; i < kSides; ++i) out.triangle(centre, ring[i], ring[(i + 1) % kSides], s.pip);
    }
  }
}

}  // namespace

void draw_solids(const std::vector<SolidCommand>& solids, SoftwareCanvas& canvas) {
  if (solids.empty() || canvas.width() <= 0 || canvas.height() <= 0) return;
  DepthCanvas depth(canvas);
  for (const SolidCommand& s : solids) draw_solid(s, depth, canvas.width(), canvas.height());
}

}  // namespace rf::render
