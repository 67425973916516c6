#pragma once
// Draws a draw list onto a software canvas, command by command, in order.
#include "draw_list.h"
#include "software_canvas.h"
#include "sprite_library.h"
#include "text_renderer.h"

namespace rf::render {

class Rasteriser {
 public:
  Rasteriser(SpriteLibrary& sprites, TextRenderer& text, float ring_inner)
      : sprites_(sprites), text_(text), ring_inner_(ring_inner) {}

  // A canvas of the list's size, cleared to its background, with every command drawn.
  SoftwareCanvas draw(const DrawList& list);
  void draw_into(const DrawList& list, SoftwareCanvas& canvas);

 private:
  void draw_sprite(SoftwareCanvas& canvas, const SpriteCommand& c);

  SpriteLibrary& sprites_;
  TextRenderer& text_;
  float ring_inner_;
};

}  // namespace rf::render
