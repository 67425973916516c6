#include "font_face.h"

#include <stb/stb_truetype.h>

#include "platform/engine/bounded_file.h"

namespace rf::render {

FontFace::FontFace() : info_(std::make_unique<stbtt_fontinfo>()) {}
FontFace::~FontFace() = default;

bool FontFace::load(const std::string& path, size_t max_bytes, std::string& error) {
  loaded_ = false;
  std::string text;
  if (!read_bounded_file(path, max_bytes, text, error)) {
    error = "font " + error;
    return false;
  }
  if (text.size() < 12) {
    error = "font " + path + ": " + std::to_string(text.size()) + " bytes is too short for a font";
    return false;
  }
  bytes_.assign(text.begin(), text.end());
  const int offset = stbtt_GetFontOffsetForIndex(bytes_.data(), 0);
  if (offset < 0 || !stbtt_InitFont(info_.get(), bytes_.data(), offset)) {
    error = "font " + path + ": not a font file stb_truetype can read";
    return false;
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(info_.get(), &ascent, &descent, &gap);
  ascent_ = static_cast<float>(ascent);
  line_height_ = static_cast<float>(ascent - descent + gap);
  loaded_ = ascent - descent > 0;
  if (!loaded_) error = "font " + path + ": no usable line metrics";
  return loaded_;
}

int FontFace::glyph_index(char32_t code_point) const {
  return loaded_ ? stbtt_FindGlyphIndex(info_.get(), static_cast<int>(code_point)) : 0;
}

float FontFace::scale_for_px(float px) const { return loaded_ ? stbtt_ScaleForPixelHeight(info_.get(), px) : 0; }

// Like kerning and rasterise, this reads the tables without testing loaded_, so it needs a
// successful load first.
float FontFace::advance(int glyph) const {
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(info_.get(), glyph, &adv, &lsb);
  return static_cast<float>(adv);
}

float FontFace::kerning(int left, int right) const {
  return static_cast<float>(stbtt_GetGlyphKernAdvance(info_.get(), left, right));
}

bool FontFace::outline_box(int glyph, float& x0, float& y0, float& x1, float& y1) const {
  int a = 0, b = 0, c = 0, d = 0;
  if (!loaded_ || !stbtt_GetGlyphBox(info_.get(), glyph, &a, &b, &c, &d)) return false;
  x0 = static_cast<float>(a);
  y0 = static_cast<float>(b);
  x1 = static_cast<float>(c);
  y1 = static_cast<float>(d);
  return true;
}

GlyphBitmap FontFace::rasterise(int glyph, float scale) const {
  GlyphBitmap g;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(info_.get(), glyph, scale, scale, &x0, &y0, &x1, &y1);
  if (x1 <= x0 || y1 <= y0) return g;  // blank glyphs such as the space
  g.width = x1 - x0;
  g.height = y1 - y0;
  g.x_offset = x0;
  g.y_offset = y0;
  g.coverage.resize(static_cast<size_t>(g.width) * g.height);
  // The stride equals the width, so coverage rows are packed without padding.
  stbtt_MakeGlyphBitmap(info_.get(), g.coverage.data(), g.width, g.height, g.width, scale, scale, glyph);
  return g;
}

}  // namespace rf::render
