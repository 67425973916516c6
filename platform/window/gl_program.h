#pragma once
// The shader programs of the window renderer: quads of every kind (pictures, shapes, boxes,
// glyphs) share one vertex format; each kind has its own fragment program (the same source with
// the kind fixed), since a software GL pays for every branch of a shared one on every pixel.
#include <string>

namespace rf::window {

// What the fragment stage does with a quad.
enum class QuadKind : unsigned char { picture = 0, solid = 1, square = 2, circle = 3, triangle = 4, ring = 5, glyph = 6 };
constexpr int kQuadKinds = 7;

struct QuadVertex {
  float x, y;         // reference raster pixels
  float tu, tv;       // texture coordinates (pictures, glyphs)
  float lu, lv;       // the point in the quad's own axes, reference pixels, v up
  float hw, hh, cut;  // half sizes and the fill cut along u
  unsigned char r, g, b, a;
  unsigned char kind, pad0, pad1, pad2;
};

class GlProgram {
 public:
  ~GlProgram();
  [[nodiscard]] bool build(QuadKind kind, std::string& error);
  void use() const;
  // Reference raster pixels to clip space for a window of w×h pixels at `scale`.
  void set_view(int w, int h, float scale, float ring_inner) const;
  unsigned id() const { return program_; }

 private:
  unsigned program_ = 0;
  int u_ndc_ = -1, u_px_ = -1, u_ring_ = -1;
};

}  // namespace rf::window
