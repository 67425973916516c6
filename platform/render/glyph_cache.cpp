#include "glyph_cache.h"

#include <cstring>

namespace rf::render {

const GlyphBitmap& GlyphCache::get(int face_id, const FontFace& face, int glyph, float scale) {
  uint32_t scale_bits = 0;
  std::memcpy(&scale_bits, &scale, sizeof scale_bits);
  // Glyph indices fit 16 bits in TrueType; the face id takes the top bits.
  const uint64_t key = (uint64_t(face_id & 0xFF) << 56) | (uint64_t(glyph & 0xFFFFFF) << 32) | scale_bits;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  if (glyphs_.size() >= max_entries_) glyphs_.clear();
  return glyphs_.emplace(key, face.rasterise(glyph, scale)).first->second;
}

}  // namespace rf::render
