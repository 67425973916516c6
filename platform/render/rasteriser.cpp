#include "rasteriser.h"

#include <type_traits>

#include "solid_raster.h"

namespace rf::render {

SoftwareCanvas Rasteriser::draw(const DrawList& list) {
  SoftwareCanvas canvas(list.width, list.height, list.background);
  draw_into(list, canvas);
  return canvas;
}

void Rasteriser::draw_into(const DrawList& list, SoftwareCanvas& canvas) {
  draw_solids(list.solids, canvas);
  for (const DrawCommand& command : list.commands) {
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, SpriteCommand>) {
            draw_sprite(canvas, c);
          } else if constexpr (std::is_same_v<T, BoxCommand>) {
            canvas.fill_box(c.box, c.fill);
            if (c.border_px > 0 && c.border.a > 0) canvas.stroke_box(c.box, c.border_px, c.border);
          } else {
            text_.draw(canvas, c);
          }
        },
        command);
  }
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

}  // namespace rf::render
