#include "text_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "thai_marks.h"
#include "utf8.h"

namespace rf::render {
namespace {

// Indices into faces_. They must match the order of the paths in load_fonts(), and pick() relies
// on them being 0 and 1.
constexpr int kCjk = 0, kThai = 1;
constexpr float kBoxAdvance = 0.6f;  // of the font size, for glyphs no font has

bool is_thai(char32_t cp) { return cp >= 0x0E00 && cp <= 0x0E7F; }

// `pos` is a copy, so looking ahead does not move the caller's position.
char32_t peek(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  return next_code_point(text, pos);
}

}  // namespace

TextRenderer::TextRenderer(const RenderSettings& settings, ProblemList& problems)
    : settings_(settings), problems_(problems), cache_(std::max<size_t>(settings.glyph_cache_entries, 1)) {}

void TextRenderer::load_fonts() {
  if (fonts_tried_) return;
  // Set before loading, so a font that fails is not tried again for each text.
  fonts_tried_ = true;
  const std::string* paths[2] = {&settings_.cjk_font, &settings_.thai_font};
  for (int i = 0; i < 2; ++i) {
    std::string error;
    if (!faces_[i].load(*paths[i], settings_.max_font_file_bytes, error))
      problems_.report(error + "; its characters are drawn as boxes");
  }
}

float TextRenderer::clamp_px(float px) const {
  // A size of 0 makes the callers lay out nothing.
  if (!std::isfinite(px)) return 0;
  return std::min(px, static_cast<float>(std::max(settings_.max_font_px, 1)));
}

float TextRenderer::scale(int face, float px) const {
  const float s = faces_[face].scale_for_px(px);
  // Applies to whatever comes from the Thai face, including other characters it supplies as the
  // fallback.
  return face == kThai ? s * settings_.thai_scale : s;
}

TextRenderer::Glyph TextRenderer::pick(char32_t cp) const {
  const int first = is_thai(cp) ? kThai : kCjk;
  const int second = 1 - first;
  // Index 0 is a font's "missing glyph", so it counts as not found.
  if (int g = faces_[first].glyph_index(cp)) return {first, g, 0};
  if (int g = faces_[second].glyph_index(cp)) return {second, g, 0};
  return {kNoFace, 0, 0};
}

// How far a tone mark must rise to clear the upper vowel it follows: the font alone would draw
// both at the same height.
float TextRenderer::stack_lift(const Glyph& vowel, const Glyph& mark, float px) const {
  // Outlines from different fonts are in different units and cannot be compared.
  if (vowel.face == kNoFace || vowel.face != mark.face) return 0;
  const FontFace& f = faces_[vowel.face];
  float vx0, vy0, vx1, vy1, mx0, my0, mx1, my1;
  if (!f.outline_box(vowel.index, vx0, vy0, vx1, vy1) || !f.outline_box(mark.index, mx0, my0, mx1, my1)) return 0;
  const float gap = 0.02f * f.line_height();
  // In font units, y up. With the vowel's top at 700, the mark's bottom at 650 and a line height
  // of 1000, the lift is 700 + 20 - 650 = 70.
  const float lift = vy1 + gap - my0;
  return lift > 0 ? lift * scale(vowel.face, px) : 0;
}

float TextRenderer::advance(const Glyph& g, float px) const {
  if (g.face == kNoFace) return kBoxAdvance * px;
  return faces_[g.face].advance(g.index) * scale(g.face, px);
}

void TextRenderer::set_line_metrics(Layout& out) const {
  // One face sets the metrics for the whole text, so line spacing stays even when a line mixes
  // fonts.
  const int face = faces_[kCjk].loaded() ? kCjk : (faces_[kThai].loaded() ? kThai : kNoFace);
  if (face == kNoFace) {
    out.ascent = 0.8f * out.px;
    out.line_height = 1.2f * out.px;
    return;
  }
  out.ascent = faces_[face].ascent() * scale(face, out.px);
  out.line_height = faces_[face].line_height() * scale(face, out.px);
}

void TextRenderer::place(Layout& out, Cursor& at, char32_t cp, char32_t next) const {
  Glyph g = pick(cp);
  if (g.face == kThai) {
    // The base stays set across the marks that follow, so a tone mark after a vowel still knows
    // its consonant.
    if (is_thai_consonant(cp)) at.base_cp = cp;
    const char32_t form = thai_mark_form(at.base_cp, at.previous_cp, cp, next);
    // If the font lacks the shifted form, the plain glyph stays.
    if (int alt = form != cp ? faces_[kThai].glyph_index(form) : 0) g.index = alt;
  }
  // Kerning needs two neighbours from the same face; a fresh cursor has no face, so a line's first
  // glyph gets none.
  if (at.previous.face == g.face && g.face != kNoFace)
    at.pen += faces_[g.face].kerning(at.previous.index, g.index) * scale(g.face, out.px);
  g.x = at.pen;
  // Raster y grows downward, so rising means subtracting.
  if (is_thai_tone_mark(cp) && is_thai_upper_vowel(at.previous_cp))
    g.dy = at.previous.dy - stack_lift(at.previous, g, out.px);
  at.pen += advance(g, out.px);
  out.lines.back().glyphs.push_back(g);
  out.lines.back().width = at.pen;
  at.previous = g;
  at.previous_cp = cp;
}

TextRenderer::Layout TextRenderer::layout(std::string_view text, float px) {
  load_fonts();
  Layout out;
  out.px = px;
  set_line_metrics(out);
  text = text.substr(0, utf8_prefix_length(text, settings_.max_text_bytes));
  out.lines.emplace_back();
  Cursor at;
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = next_code_point(text, pos);
    if (cp == '\n') {
      out.lines.emplace_back();
      at = Cursor{};
      continue;
    }
    if (cp == '\t') cp = ' ';
    if (cp < 0x20 || cp == 0x7F) continue;
    place(out, at, cp, peek(text, pos));
    if (at.previous.face == kNoFace) note_box(cp);
  }
  return out;
}

void TextRenderer::note_box(char32_t cp) {
  // With a font missing, its characters are boxes and that has been reported already.
  if (!faces_[kCjk].loaded() || !faces_[kThai].loaded()) return;
  if (boxed_.size() >= kMaxBoxedReported || !boxed_.insert(cp).second) return;
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  problems_.report(std::string("no font has ") + name + "; it is drawn as a box");
}

TextRenderer::Extent TextRenderer::measure(std::string_view text, float font_px) {
  const float px = clamp_px(font_px);
  if (!(px >= 1) || text.empty()) return {};
  const Layout l = layout(text, px);
  Extent e;
  for (const Line& line : l.lines) e.width = std::max(e.width, line.width);
  // Empty lines count: "a\n" with a line height of 20 is 40 high.
  e.height = l.line_height * static_cast<float>(l.lines.size());
  return e;
}

void TextRenderer::lay_out_glyphs(const TextCommand& c, std::vector<PlacedGlyph>& out) {
  out.clear();
  const float px = clamp_px(c.font_px);
  if (!(px >= 1) || c.text.empty() || c.color.a == 0) return;
  const Layout l = layout(c.text, px);
  const float total = l.line_height * static_cast<float>(l.lines.size());
  // Centred vertically: two lines of 20 in a box from 0 to 100 start at 30.
  const float top = (c.box.y0 + c.box.y1) / 2 - total / 2;
  for (size_t i = 0; i < l.lines.size(); ++i) {
    const Line& line = l.lines[i];
    const float start = c.align == TextAlign::centre ? (c.box.x0 + c.box.x1) / 2 - line.width / 2 : c.box.x0;
    const float baseline = top + l.line_height * static_cast<float>(i) + l.ascent;
    for (const Glyph& g : line.glyphs) {
      const float x = std::round(start + g.x), y = std::round(baseline + g.dy);
      // Far off-canvas (or non-finite) positions are dropped before they are turned into ints.
      if (!(std::abs(x) <= 1e8f && std::abs(y) <= 1e8f)) continue;
      out.push_back({g.face, g.index, g.face == kNoFace ? 0 : scale(g.face, px), x, y, px});
    }
  }
}

GlyphBitmap TextRenderer::rasterise(const PlacedGlyph& g) const {
  if (g.face < 0 || g.face > 1) return {};
  return faces_[g.face].rasterise(g.index, g.scale);
}

void TextRenderer::draw(SoftwareCanvas& canvas, const TextCommand& c) {
  // placed_ is a member so that its storage is reused from one draw to the next.
  lay_out_glyphs(c, placed_);
  if (placed_.empty()) return;
  const Box saved = canvas.clip();
  if (c.clip) {
    // The command's box only narrows the clip already set, which is put back at the end.
    canvas.set_clip({std::max(saved.x0, c.box.x0), std::max(saved.y0, c.box.y0), std::min(saved.x1, c.box.x1),
                     std::min(saved.y1, c.box.y1)});
  }
  for (const PlacedGlyph& g : placed_) {
    if (g.face == kNoFace) {
      // Sits centred in the 0.6 em advance: at 20 pixels the box is 8 wide and 14 high in an
      // advance of 12.
      canvas.stroke_box({g.x + 0.1f * g.px, g.y - 0.7f * g.px, g.x + 0.5f * g.px, g.y}, std::max(1.0f, g.px / 14),
                        c.color);
      continue;
    }
    const GlyphBitmap& bm = cache_.get(g.face, faces_[g.face], g.index, g.scale);
    if (bm.coverage.empty()) continue;
    // Positions are already whole and within 1e8, so the casts lose nothing and cannot overflow.
    canvas.blend_mask(static_cast<int>(g.x) + bm.x_offset, static_cast<int>(g.y) + bm.y_offset, bm.width, bm.height,
                      bm.coverage.data(), bm.width, c.color);
  }
  canvas.set_clip(saved);
}

}  // namespace rf::render
