#pragma once
// One font face read from a TrueType or OpenType file (the first face of a collection), and
// the glyph operations text drawing needs. Not copyable: the parsed tables point into the bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct stbtt_fontinfo;

namespace rf::render {

// A glyph's coverage mask; (x_offset, y_offset) place its top-left corner relative to the pen on
// the baseline (raster y, down).
struct GlyphBitmap {
  int width = 0, height = 0;
  int x_offset = 0, y_offset = 0;
  std::vector<uint8_t> coverage;
};

class FontFace {
 public:
  FontFace();
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // false with `error` when the file is missing, too large or not a font.
  [[nodiscard]] bool load(const std::string& path, size_t max_bytes, std::string& error);
  bool loaded() const { return loaded_; }

  // 0 when the face has no glyph for the code point.
  int glyph_index(char32_t code_point) const;
  // Scale from font units to pixels for a face `px` pixels from highest ascent to lowest descent.
  float scale_for_px(float px) const;
  float ascent() const { return ascent_; }  // font units
  float line_height() const { return line_height_; }
  float advance(int glyph) const;  // font units
  float kerning(int left, int right) const;
  // The glyph's outline box in font units, y up; false for blank glyphs.
  bool outline_box(int glyph, float& x0, float& y0, float& x1, float& y1) const;
  GlyphBitmap rasterise(int glyph, float scale) const;

 private:
  std::vector<unsigned char> bytes_;
  std::unique_ptr<stbtt_fontinfo> info_;
  bool loaded_ = false;
  float ascent_ = 0, line_height_ = 0;
};

}  // namespace rf::render
