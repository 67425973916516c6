#pragma once
// Rendered glyphs by face, glyph and size, so a label drawn every screenshot is rasterised once.
// Bounded: when full, the cache starts over.
#include <cstdint>
#include <unordered_map>

#include "font_face.h"

namespace rf::render {

class GlyphCache {
 public:
  explicit GlyphCache(size_t max_entries) : max_entries_(max_entries) {}

  // `face_id` tells faces apart in the key; `scale` is the face's scale for this size.
  const GlyphBitmap& get(int face_id, const FontFace& face, int glyph, float scale);
  size_t size() const { return glyphs_.size(); }

 private:
  size_t max_entries_;
  std::unordered_map<uint64_t, GlyphBitmap> glyphs_;
};

}  // namespace rf::render
