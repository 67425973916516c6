#pragma once
// Draws UTF-8 text with two fonts: Thai code points from the Thai font, everything else from the
// CJK font (which also covers Latin); a glyph one font lacks is taken from the other, and one
// neither has is drawn as an empty box (reported once per code point). Missing or unreadable font
// files are reported once and give boxes. Fonts are read on first use, so runs that never draw text never load them.
// Lines break at '\n' only; other control characters are skipped. There is no shaping beyond
// kerning and Thai mark placement: the font's shifted mark forms where it has them
// (thai_marks.h), and a tone mark after an upper vowel lifted clear of it where it has not.
#include <string_view>
#include <unordered_set>
#include <vector>

#include "font_face.h"
#include "glyph_cache.h"
#include "problem_list.h"
#include "render_settings.h"
#include "software_canvas.h"

namespace rf::render {

class TextRenderer {
 public:
  TextRenderer(const RenderSettings& settings, ProblemList& problems);

  struct Extent {
    float width = 0, height = 0;
  };
  Extent measure(std::string_view text, float font_px);
  void draw(SoftwareCanvas& canvas, const TextCommand& command);

  // Where each glyph of a command goes, laid out exactly as draw() lays it out, for back ends
  // that draw glyphs themselves. `face` is -1 for a glyph no font has (drawn as a box).
  struct PlacedGlyph {
    int face = -1, index = 0;
    float scale = 0;       // the face's scale at this size
    float x = 0, y = 0;    // the pen on the baseline, raster pixels (rounded)
    float px = 0;          // the font size used
  };
  void lay_out_glyphs(const TextCommand& command, std::vector<PlacedGlyph>& out);
  GlyphBitmap rasterise(const PlacedGlyph& glyph) const;

 private:
  static constexpr int kNoFace = -1;  // drawn as a box
  struct Glyph {
    int face;
    int index;
    float x;       // pen position from the line start, pixels
    float dy = 0;  // raster offset from the baseline (negative: up)
  };
  struct Line {
    std::vector<Glyph> glyphs;
    float width = 0;
  };
  struct Layout {
    std::vector<Line> lines;
    float px = 0, ascent = 0, line_height = 0;
  };
  // Where the next glyph of a line goes, and what came before it.
  struct Cursor {
    float pen = 0;
    Glyph previous{kNoFace, 0, 0};
    char32_t previous_cp = 0, base_cp = 0;  // base: the last Thai consonant
  };

  void load_fonts();
  float clamp_px(float px) const;
  float scale(int face, float px) const;
  Glyph pick(char32_t cp) const;
  float advance(const Glyph& g, float px) const;
  float stack_lift(const Glyph& vowel, const Glyph& mark, float px) const;
  void set_line_metrics(Layout& out) const;
  void place(Layout& out, Cursor& at, char32_t cp, char32_t next) const;
  Layout layout(std::string_view text, float px);
  void note_box(char32_t cp);

  const RenderSettings& settings_;
  ProblemList& problems_;
  bool fonts_tried_ = false;
  FontFace faces_[2];  // 0: CJK and Latin, 1: Thai
  GlyphCache cache_;
  std::vector<PlacedGlyph> placed_;
  static constexpr size_t kMaxBoxedReported = 64;  // code points; text in an unknown script stops here
  std::unordered_set<char32_t> boxed_;             // code points reported as boxes
};

}  // namespace rf::render
