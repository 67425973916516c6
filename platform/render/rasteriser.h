#pragma once
// Draws a draw list onto a software canvas, command by command, in order. Texture passes are
// drawn first, each onto a canvas of its own, which texture views then show; instanced batches
// draw every matrix's mesh as the unit quad's footprint in the xy plane.
#include <vector>

#include "draw_list.h"
#include "picture.h"
#include "software_canvas.h"
#include "sprite_library.h"
#include "text_renderer.h"

namespace rf::render {

class Rasteriser {
 public:
  Rasteriser(SpriteLibrary& sprites, TextRenderer& text, float ring_inner, size_t max_instances = 1u << 20)
      : sprites_(sprites), text_(text), ring_inner_(ring_inner), max_instances_(max_instances) {}

  // A canvas of the list's size, cleared to its background, with every command drawn.
  SoftwareCanvas draw(const DrawList& list);
  void draw_into(const DrawList& list, SoftwareCanvas& canvas);

 private:
  void draw_commands(const DrawList& list, const std::vector<Picture>& passes, SoftwareCanvas& canvas);
  // The outline effect's commands, over the world layer.
  void draw_outlines(const DrawList& list, const std::vector<Picture>& passes, SoftwareCanvas& canvas);
  void draw_sprite(SoftwareCanvas& canvas, const SpriteCommand& c);
  void draw_instanced(SoftwareCanvas& canvas, const InstancedCommand& c);
  void draw_texture_view(SoftwareCanvas& canvas, const TextureViewCommand& c, const std::vector<Picture>& passes);

  SpriteLibrary& sprites_;
  TextRenderer& text_;
  float ring_inner_;
  size_t max_instances_;
  size_t instances_left_ = 0;
};

}  // namespace rf::render
