#include "glyph_atlas.h"

#include "gl_api.h"

#include "gl_units.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace rf::window {
namespace {

constexpr int kPad = 1;  // empty texels between glyphs, so linear sampling never reads a neighbour

uint64_t key_of(const render::TextRenderer::PlacedGlyph& g) {
  uint32_t scale_bits = 0;  // memcpy: the browser's C++ library has no std::bit_cast
  static_assert(sizeof scale_bits == sizeof g.scale);
  std::memcpy(&scale_bits, &g.scale, sizeof scale_bits);
  return (static_cast<uint64_t>(g.face & 1) << 63) | (static_cast<uint64_t>(g.index & 0x7FFFFFFF) << 32) | scale_bits;
}

}  // namespace

GlyphAtlas::GlyphAtlas(int side, std::function<void()> before_restart)
    : side_(side), before_restart_(std::move(before_restart)), packer_(side) {
  glGenTextures(1, &texture_);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const std::vector<uint8_t> zero(static_cast<size_t>(side) * side, 0);
  // Rows are one byte per texel and of any width; GL's default alignment of 4 would expect padding
  // after them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
}

GlyphAtlas::~GlyphAtlas() {
  if (texture_) glDeleteTextures(1, &texture_);
}

const GlyphAtlas::Entry* GlyphAtlas::get(render::TextRenderer& text, const render::TextRenderer::PlacedGlyph& g) {
  const uint64_t key = key_of(g);
  if (auto it = entries_.find(key); it != entries_.end()) return it->second.width > 0 ? &it->second : nullptr;
  const render::GlyphBitmap bm = text.rasterise(g);
  Entry e;
  if (bm.width > 0 && bm.height > 0 && !bm.coverage.empty()) {
    int x = 0, y = 0;
    if (!packer_.place(bm.width + kPad, bm.height + kPad, x, y)) {
      // Checked before the restart, so a glyph that could never fit does not wipe the page.
      if (bm.width + kPad > side_ || bm.height + kPad > side_) return nullptr;
      // Must come before clearing: queued quads still point at texels that new glyphs will
      // overwrite.
      if (before_restart_) before_restart_();
      entries_.clear();
      packer_.clear();
      ++restarts_;
      packer_.place(bm.width + kPad, bm.height + kPad, x, y);
    }
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, bm.width, bm.height, GL_RED, GL_UNSIGNED_BYTE, bm.coverage.data());
    const float side = static_cast<float>(side_);
    e = {x / side, y / side, (x + bm.width) / side, (y + bm.height) / side, bm.width, bm.height, bm.x_offset,
         bm.y_offset};
  }
  // Blank glyphs are stored too, with width 0, so they are not rasterised again.
  const Entry& stored = entries_.emplace(key, e).first->second;
  return stored.width > 0 ? &stored : nullptr;
}

}  // namespace rf::window
