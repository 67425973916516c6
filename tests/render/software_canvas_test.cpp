// The software rasteriser: blending, shapes, pictures, clipping, and geometry that must not crash.
#include "platform/render/software_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render_test_util.h"

namespace rf::render {
namespace {

using test::kPureRed;

using test::ink;
using test::near;

constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};

// Raster y grows downwards, so at 0 degrees axis_y is (0, -1), towards the top. A positive angle
// turns the quad counter-clockwise on screen: at 90 degrees axis_x also becomes (0, -1).
Quad square_quad(float cx, float cy, float half, float degrees = 0) {
  const float a = degrees * 0.017453292f;
  Quad q;
  q.centre = {cx, cy};
  q.axis_x = {std::cos(a), -std::sin(a)};
  q.axis_y = {-std::sin(a), -std::cos(a)};
  q.half_w = q.half_h = half;
  return q;
}

TEST(SoftwareCanvas, BlendsSourceOverOpaqueAndTranslucentPixels) {
  SoftwareCanvas c(4, 1, kBlue);
  c.blend(0, 0, Rgba8{255, 0, 0, 128}, 1);
  EXPECT_TRUE(near(c.pixel(0, 0), {128, 0, 127, 255}, 1)) << c.pixel(0, 0);
  c.blend(1, 0, kPureRed, 0.25f);  // coverage scales alpha
  EXPECT_TRUE(near(c.pixel(1, 0), {64, 0, 191, 255}, 1)) << c.pixel(1, 0);
  c.blend(2, 0, Rgba8{255, 0, 0, 0}, 1);  // fully transparent source changes nothing
  EXPECT_EQ(c.pixel(2, 0), kBlue);

  SoftwareCanvas clear(1, 1, {0, 0, 0, 0});
  clear.blend(0, 0, Rgba8{255, 0, 0, 128}, 1);
  // Over nothing the colour stays pure; only alpha is partial.
  EXPECT_TRUE(near(clear.pixel(0, 0), {255, 0, 0, 128}, 1)) << clear.pixel(0, 0);
}

struct Probe {
  // Offsets keep y downwards, so a negative dy lies above the centre.
  float dx, dy;  // from the centre, raster pixels
  bool inked;
};

struct ShapeCase {
  const char* what;
  Shape shape;
  float degrees;
  std::vector<Probe> probes;
};

TEST(SoftwareCanvas, ShapesCoverTheirAreaOnly) {
  // 100x100 px quads centred on (100, 100).
  const ShapeCase cases[] = {
      {"square", Shape::square, 0, {{0, 0, true}, {48, -48, true}, {-48, 48, true}, {53, 0, false}}},
      {"square turned 45", Shape::square, 45, {{0, 0, true}, {68, 0, true}, {45, -45, false}, {-45, 45, false}}},
      {"circle", Shape::circle, 0, {{0, 0, true}, {45, 0, true}, {0, -45, true}, {40, 40, false}, {-40, 40, false}}},
      {"triangle",
       Shape::triangle,
       0,
       {{0, -45, true}, {-45, 48, true}, {45, 48, true}, {-40, -40, false}, {40, -40, false}}},
      {"triangle upside down", Shape::triangle, 180, {{0, 45, true}, {-40, 40, false}, {-45, -48, true}}},
      {"ring", Shape::ring, 0, {{0, 0, false}, {20, 0, false}, {44, 0, true}, {0, 44, true}, {40, 40, false}}},
  };
  for (const ShapeCase& sc : cases) {
    SoftwareCanvas c(200, 200, kBlack);
    c.fill_shape(square_quad(100, 100, 50, sc.degrees), sc.shape, kPureRed);
    for (const Probe& p : sc.probes) {
      const Rgba8 px = c.pixel(static_cast<int>(100 + p.dx), static_cast<int>(100 + p.dy));
      EXPECT_EQ(px == kPureRed, p.inked) << sc.what << " at (" << p.dx << ", " << p.dy << "): " << px;
    }
    // Nothing beyond the quad's reach (a turned square's corner reaches y = 29).
    EXPECT_EQ(ink(c, 0, 0, 200, 27, kBlack), 0) << sc.what;
  }
}

TEST(SoftwareCanvas, EdgesAreSmoothedNotJagged) {
  SoftwareCanvas c(100, 100, kBlack);
  c.fill_circle({50, 50}, 30, Rgba8{255, 255, 255, 255});
  int partial = 0;
  for (const Rgba8 p : c.pixels())
    if (p.r > 0 && p.r < 255) ++partial;
  // A 30 px circle has a rim of roughly 2 * pi * 30 partly covered pixels.
  EXPECT_GT(partial, 100);
  // The estimate is about 188. A hard edge fails the lower bound, and a rim smeared over several
  // pixels fails this one.
  EXPECT_LT(partial, 400);
}

TEST(SoftwareCanvas, FillKeepsTheLeftPartOnly) {
  SoftwareCanvas c(100, 20, kBlack);
  Quad q = square_quad(50, 10, 10);
  q.half_w = 50;
  c.fill_shape(q, Shape::square, kPureRed, 0.5f);
  EXPECT_EQ(c.pixel(10, 10), kPureRed);
  EXPECT_EQ(c.pixel(48, 10), kPureRed);
  EXPECT_EQ(c.pixel(52, 10), kBlack);
  EXPECT_EQ(c.pixel(90, 10), kBlack);
}

TEST(SoftwareCanvas, PicturesStretchTintAndTurn) {
  const Picture p{2, 2, {kPureRed, {0, 255, 0, 255}, kBlue, {255, 255, 255, 255}}};  // rows top to bottom
  SoftwareCanvas c(100, 100, kBlack);
  c.draw_picture(square_quad(50, 50, 50), p, {255, 255, 255, 255});
  EXPECT_EQ(c.pixel(10, 10), kPureRed);
  EXPECT_EQ(c.pixel(90, 10), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(c.pixel(10, 90), kBlue);
  EXPECT_EQ(c.pixel(90, 90), (Rgba8{255, 255, 255, 255}));

  c.clear(kBlack);
  c.draw_picture(square_quad(50, 50, 50, 180), p, {255, 128, 255, 255});  // upside down, green halved
  EXPECT_EQ(c.pixel(90, 90), kPureRed);
  EXPECT_TRUE(near(c.pixel(10, 90), {0, 128, 0, 255}, 1)) << c.pixel(10, 90);
  EXPECT_TRUE(near(c.pixel(10, 10), {255, 128, 255, 255}, 1)) << c.pixel(10, 10);
}

TEST(SoftwareCanvas, ClippingAndOffCanvasDrawing) {
  SoftwareCanvas c(50, 50, kBlack);
  c.fill_shape(square_quad(0, 0, 10), Shape::square, kPureRed);  // a quarter shows
  EXPECT_EQ(c.pixel(0, 0), kPureRed);
  EXPECT_EQ(c.pixel(9, 9), kPureRed);
  EXPECT_EQ(ink(c, 0, 0, 50, 50, kBlack), 100);

  c.clear(kBlack);
  c.set_clip({10, 10, 20, 20});
  c.fill_box({0, 0, 50, 50}, kPureRed);
  c.fill_circle({15, 15}, 30, kBlue);
  EXPECT_EQ(ink(c, 0, 0, 50, 50, kBlack), 100);
  EXPECT_EQ(c.pixel(15, 15), kBlue);
  c.reset_clip();

  c.clear(kBlack);
  const uint8_t mask[4] = {255, 255, 255, 255};
  c.blend_mask(-1, -1, 2, 2, mask, 2, kPureRed);  // only its bottom-right pixel lands
  c.blend_mask(49, 49, 2, 2, mask, 2, kPureRed);  // only its top-left pixel lands
  EXPECT_EQ(ink(c, 0, 0, 50, 50, kBlack), 2);
  EXPECT_EQ(c.pixel(0, 0), kPureRed);
  EXPECT_EQ(c.pixel(49, 49), kPureRed);
}

TEST(SoftwareCanvas, DegenerateGeometryDrawsNothingAndNeverCrashes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  SoftwareCanvas c(40, 40, kBlack);
  const Picture p{1, 1, {kPureRed}};
  for (Quad q : {square_quad(nan, 20, 10), square_quad(20, 20, nan), square_quad(20, 20, 0), square_quad(20, 20, -5),
                 square_quad(20, 20, inf), square_quad(inf, -inf, 10)}) {
    c.fill_shape(q, Shape::circle, kPureRed);
    c.fill_shape(q, Shape::ring, kPureRed);
    c.fill_shape(q, Shape::triangle, kPureRed);
    c.draw_picture(q, p, kPureRed);
  }
  EXPECT_EQ(ink(c, 0, 0, 40, 40, kBlack), 0);
  // Absurd but finite sizes cost at most the canvas.
  c.fill_shape(square_quad(1e30f, 1e30f, 1e30f), Shape::circle, kPureRed);
  c.draw_picture(square_quad(-1e30f, 20, 1e30f), p, kPureRed);
  c.fill_box({nan, nan, nan, nan}, kPureRed);
  c.fill_box({-inf, -inf, inf, inf}, kPureRed);  // the whole canvas: clamped, not overflowed
  EXPECT_EQ(ink(c, 0, 0, 40, 40, kBlack), 40 * 40);
  c.set_clip({nan, 0, 10, 10});
  c.clear(kBlack);
  c.fill_box({0, 0, 40, 40}, kPureRed);
  EXPECT_EQ(ink(c, 0, 0, 40, 40, kBlack), 0);

  SoftwareCanvas empty(0, -3);
  empty.fill_box({0, 0, 10, 10}, kPureRed);
  EXPECT_EQ(empty.pixels().size(), 0u);
}

}  // namespace
}  // namespace rf::render
