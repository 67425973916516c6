#pragma once
// The 3D part of the window's picture: solid boxes (render/draw_list.h SolidCommand) as a
// depth-tested cube mesh with lit face colours and die pips drawn by the fragment stage, through
// the command's perspective camera. On the screen, whose framebuffer has no depth buffer, they are
// drawn into a framebuffer of their own with one and copied over; render textures that ask for a
// depth buffer are drawn into directly.
#include <string>
#include <vector>

#include "platform/render/draw_list.h"

namespace rf::window {

class GlSolids {
 public:
  ~GlSolids();
  [[nodiscard]] bool init(std::string& error);
  // Into the bound framebuffer of w×h pixels; clears its depth first (the colour stays).
  void draw(const std::vector<render::SolidCommand>& solids, int w, int h);
  // Onto the screen (framebuffer 0) of w×h pixels, cleared to `background` where nothing is drawn.
  void draw_to_screen(const std::vector<render::SolidCommand>& solids, int w, int h, render::Rgba8 background);
  int last_draw_calls() const { return draw_calls_; }

 private:
  bool screen_target(int w, int h);
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
  int u_mvp_ = -1, u_model_ = -1, u_faces_ = -1, u_pips_ = -1, u_pip_ = -1;
  unsigned fbo_ = 0, colour_ = 0, depth_ = 0;
  int fbo_w_ = 0, fbo_h_ = 0;
  int draw_calls_ = 0;
};

}  // namespace rf::window
