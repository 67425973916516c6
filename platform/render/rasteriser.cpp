#include "rasteriser.h"

#include <cmath>
#include <type_traits>

#include "outline_raster.h"
#include "solid_raster.h"

namespace rf::render {

SoftwareCanvas Rasteriser::draw(const DrawList& list) {
  SoftwareCanvas canvas(list.width, list.height, list.background);
  draw_into(list, canvas);
  return canvas;
}

// Paints over what the canvas already holds; only draw() starts from the list's background.
void Rasteriser::draw_into(const DrawList& list, SoftwareCanvas& canvas) {
  // Reset once per draw, not per pass: with 1048576 allowed, passes that use 1000000 leave 48576
  // for the main list.
  instances_left_ = max_instances_;
  std::vector<Picture> passes;
  passes.reserve(list.texture_passes.size());
  for (const TexturePass& pass : list.texture_passes) {
    SoftwareCanvas target(pass.list.width, pass.list.height, pass.list.background);
    // A pass holds no passes of its own; its world layer is drawn like the screen's.
    draw_commands(pass.list, {}, target);
    // Pushed for every pass, in list order, since a texture view's index counts on it.
    passes.push_back(Picture{target.width(), target.height(), target.pixels()});
  }
  draw_commands(list, passes, canvas);
}

void Rasteriser::draw_commands(const DrawList& list, const std::vector<Picture>& passes, SoftwareCanvas& canvas) {
  // The 3D solids first, under the world layer: their depth test is their own.
  draw_solids(list.solids, canvas);
  size_t drawn = 0;
  for (const DrawCommand& command : list.commands) {
    if (drawn++ == list.world_count) draw_outlines(list, passes, canvas);
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, SpriteCommand>) {
            draw_sprite(canvas, c);
          } else if constexpr (std::is_same_v<T, BoxCommand>) {
            canvas.fill_box(c.box, c.fill);
            if (c.border_px > 0 && c.border.a > 0) canvas.stroke_box(c.box, c.border_px, c.border);
          } else if constexpr (std::is_same_v<T, TextCommand>) {
            text_.draw(canvas, c);
          } else if constexpr (std::is_same_v<T, InstancedCommand>) {
            draw_instanced(canvas, c);
          } else {
            draw_texture_view(canvas, c, passes);
          }
        },
        command);
  }
  if (list.world_count >= list.commands.size()) draw_outlines(list, passes, canvas);
}

void Rasteriser::draw_outlines(const DrawList& list, const std::vector<Picture>& passes, SoftwareCanvas& canvas) {
  for (const OutlineCommand& c : list.outlines)
    if (c.pass >= 0 && static_cast<size_t>(c.pass) < passes.size())
      draw_outline(canvas, passes[static_cast<size_t>(c.pass)], c);
}

void Rasteriser::draw_sprite(SoftwareCanvas& canvas, const SpriteCommand& c) {
  const SpriteLook look = sprites_.look(c.sprite);
  switch (look.kind) {
    case SpriteLook::Kind::shape:
      canvas.fill_shape(c.quad, look.shape, c.tint, c.fill, ring_inner_);
      break;
    case SpriteLook::Kind::picture:
      canvas.draw_picture(c.quad, *look.picture, c.tint, c.fill);
      break;
    case SpriteLook::Kind::placeholder:
      // Untinted, so a missing picture shows the same whatever colour it was asked in.
      canvas.draw_picture(c.quad, *look.picture, Rgba8{255, 255, 255, 255}, c.fill);
      break;
  }
}

void Rasteriser::draw_instanced(SoftwareCanvas& canvas, const InstancedCommand& c) {
  SpriteCommand one{{}, c.sprite, c.tint, 1};
  const float s = c.view.scale;
  if (!(s > 0)) return;
  for (const Mat4& m : c.matrices) {
    if (instances_left_ == 0) return;
    // Spent before the size test below, so matrices that draw nothing use up budget too.
    --instances_left_;
    // The unit quad's centre and its two edges, as the matrix places them, seen from above.
    const float ax = m.m[0] * s, ay = -m.m[1] * s, bx = m.m[4] * s, by = -m.m[5] * s;
    // Edge lengths in pixels: at view scale 50 an x column of (2, 0) gives ax = 100, so half_w is
    // 50 and axis_x is (1, 0).
    const float la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // An edge seen end-on has length 0 and no direction to divide out; the negated test drops NaN
    // as well.
    if (!(la > 0) || !(lb > 0)) continue;
    Quad& q = one.quad;
    q.centre = c.view.apply(m.m[12], m.m[13]);
    q.axis_x = {ax / la, ay / la};
    q.axis_y = {bx / lb, by / lb};
    q.half_w = la * 0.5f;
    q.half_h = lb * 0.5f;
    draw_sprite(canvas, one);
  }
}

void Rasteriser::draw_texture_view(SoftwareCanvas& canvas, const TextureViewCommand& c,
                                   const std::vector<Picture>& passes) {
  // A texture no camera drew into shows nothing here.
  if (c.pass < 0 || static_cast<size_t>(c.pass) >= passes.size()) return;
  Quad q;
  q.centre = {(c.box.x0 + c.box.x1) / 2, (c.box.y0 + c.box.y1) / 2};
  q.half_w = c.box.width() / 2;
  q.half_h = c.box.height() / 2;
  canvas.draw_picture(q, passes[static_cast<size_t>(c.pass)], c.tint);
}

}  // namespace rf::render
