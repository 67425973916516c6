#pragma once
// The outline effect in the window (render::OutlineCommand): the cover texture (what the
// effect's texture pass drew) blurred across into a texture of its own, then blurred down while
// laid over the target, where it blends the outline colour outside the cover. Same kernel and
// rule as the software rasteriser (render/outline_raster.h). Needs the window's GL context.
#include <string>

#include "platform/render/draw_list.h"

namespace rf::window {

class GlOutline {
 public:
  GlOutline() = default;
  ~GlOutline();
  GlOutline(const GlOutline&) = delete;
  GlOutline& operator=(const GlOutline&) = delete;

  bool init(std::string& error);
  // Draws onto framebuffer `target` (target_w × target_h pixels); `box` is where the cover
  // lands there, in raster pixels (origin top-left). Leaves `target` bound, blending premultiplied,
  // and its own program and vertex array in use: the caller sets its state again.
  void draw(unsigned cover, int cover_w, int cover_h, const render::OutlineCommand& c, const render::Box& box,
            unsigned target, int target_w, int target_h);
  int last_draw_calls() const { return draw_calls_; }

 private:
  bool fit(int w, int h);
  unsigned across_program_ = 0, over_program_ = 0, vao_ = 0;
  unsigned framebuffer_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
  int draw_calls_ = 0;
};

}  // namespace rf::window
