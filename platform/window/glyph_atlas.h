#pragma once
// Glyphs on the GPU: one single-channel page filled as text needs glyphs, rasterised by the same
// font code as the software renderer, at the window's pixel size. When the page is full it starts
// over (the caller draws what it has queued first), so memory stays bounded whatever is shown.
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "atlas_packer.h"
#include "platform/render/text_renderer.h"

namespace rf::window {

class GlyphAtlas {
 public:
  struct Entry {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int width = 0, height = 0, x_offset = 0, y_offset = 0;
  };

  // `before_restart` runs before the page is cleared, so queued quads are drawn with old glyphs.
  GlyphAtlas(int side, std::function<void()> before_restart);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph's place on the page (rasterised on first use); nullptr for a blank glyph or one
  // larger than the page.
  const Entry* get(render::TextRenderer& text, const render::TextRenderer::PlacedGlyph& glyph);
  unsigned texture() const { return texture_; }
  size_t size() const { return entries_.size(); }
  int restarts() const { return restarts_; }

 private:
  int side_;
  std::function<void()> before_restart_;
  unsigned texture_ = 0;
  AtlasPacker packer_;
  std::unordered_map<uint64_t, Entry> entries_;
  int restarts_ = 0;
};

}  // namespace rf::window
