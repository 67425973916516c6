#pragma once
// Instanced mesh drawing: one draw call per batch (at most the engine's 1023 matrices), the
// per-instance world matrix in a vertex buffer read once per instance. The only mesh is the unit
// quad ("quad"; other names are drawn as it, as the engine's contract says); its material is a
// picture (a region of a sprite texture) or a built-in shape, tinted.
#include <span>
#include <string>

#include "gl_program.h"
#include "platform/engine/geometry.h"
#include "platform/render/draw_list.h"

namespace rf::window {

class GlInstanced {
 public:
  ~GlInstanced();
  [[nodiscard]] bool init(std::string& error);
  // `kind` is QuadKind::picture (texture bound on unit 0, region uv) or a shape kind.
  // Reference raster pixels map to clip space as for the quads (w, h window pixels at `scale`).
  void draw(std::span<const Mat4> matrices, const render::WorldToRaster& view, QuadKind kind, render::Rgba8 tint,
            const float uv[4], int w, int h, float scale, float ring_inner);

 private:
  unsigned program_ = 0, vao_ = 0, quad_vbo_ = 0, instance_vbo_ = 0;
  int u_ndc_ = -1, u_view_ = -1, u_tint_ = -1, u_uv_ = -1, u_kind_ = -1, u_ring_ = -1;
};

}  // namespace rf::window
