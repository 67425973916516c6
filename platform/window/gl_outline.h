#pragma once
// The outline effect in the window (render::OutlineCommand): the cover texture (what the
// effect's texture pass drew) blurred across into a texture of its own, then down into another
// holding how much outline each pixel takes, both at the cover's size; that one is then laid over
// the target in the outline's colour. Only the part of the cover the outline may touch (the
// command's reach) is drawn. Same kernel and
// rule as the software rasteriser (render/outline_raster.h). Needs the window's GL context.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"

namespace rf::window {

class GlOutline {
 public:
  static constexpr size_t kMaxOutlines = 8;  // per frame; more are not drawn

  GlOutline() = default;
  ~GlOutline();
  GlOutline(const GlOutline&) = delete;
  GlOutline& operator=(const GlOutline&) = delete;

  [[nodiscard]] bool init(std::string& error);
  void begin_frame();
  // The blurs for the list's outline `index`, from `cover` (a cover_w × cover_h texture) into
  // textures of its own. Done before the screen's drawing starts, so the screen is never
  // left half drawn for another framebuffer (a software GL finishes and reloads it then). Leaves
  // another framebuffer bound and its own program in use: the caller sets its state again.
  void prepare(size_t index, unsigned cover, int cover_w, int cover_h, const render::OutlineCommand& c);
  // The outline `index` prepared this frame, onto the bound target (target_w × target_h pixels);
  // `box` is where the cover lands there, in raster pixels (origin top-left). Leaves blending
  // premultiplied and its own program, textures and vertex array in use.
  void draw(size_t index, int cover_w, int cover_h, const render::OutlineCommand& c, const render::Box& box,
            int target_w, int target_h);
  int draw_calls() const { return draw_calls_; }

 private:
  struct Target {
    unsigned framebuffer = 0, texture = 0;
    int width = 0, height = 0;
    bool ready = false;  // drawn this frame (the amount texture)
  };
  struct Part {
    float u0, v0, u1, v1;  // texture coordinates, rows from the bottom
  };
  static Part part_of(const render::OutlineCommand& c, int cover_w, int cover_h);
  static void release(Target& t);
  static bool fit(Target& t, int w, int h);
  void blur_pass(unsigned program, const Target& into, const Part& p, float step_u, float step_v,
                 const std::vector<float>& k);

  unsigned across_program_ = 0, down_program_ = 0, over_program_ = 0, vao_ = 0;
  std::vector<Target> across_, amount_;  // per outline of the frame
  int draw_calls_ = 0;
};

}  // namespace rf::window
