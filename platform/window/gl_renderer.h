#pragma once
// Draws a draw list (render/draw_list.h) in the window with OpenGL 3.3: every command becomes
// quads in one vertex stream, cut into draw calls where the quad kind (and with it the fragment
// program) or the sprite texture changes. Sprites
// come from uploaded pictures (sprite_textures.h) or shapes drawn by the fragment stage, text from
// the glyph atlas, laid out by the software renderer's text code at the window's pixel size. The
// list is in 1280×720-reference raster pixels and is scaled to the window (ui_scale.h).
#include <memory>
#include <string>
#include <vector>

#include "gl_instanced.h"
#include "gl_outline.h"
#include "gl_program.h"
#include "gl_solids.h"
#include "platform/render/draw_list.h"
#include "platform/render/picture.h"
#include "platform/render/problem_list.h"
#include "platform/render/render_settings.h"
#include "platform/render/text_renderer.h"
#include "render_targets.h"
#include "ui_scale.h"

namespace rf::render {
class SpriteLibrary;
}

namespace rf::window {

class GlyphAtlas;
class SpriteTextures;

struct GlStats {
  int draw_calls = 0;
  int quads = 0;
};

class GlRenderer {
 public:
  // Needs the window's GL context current; `sprite_folder` holds the pictures.
  GlRenderer(const render::RenderSettings& settings, const std::string& sprite_folder);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Builds the program and buffers, reads the fonts and uploads every picture; false with `error`.
  [[nodiscard]] bool init(std::string& error);
  void draw(const render::DrawList& list, const UiScale& scale);
  const GlStats& last_frame() const { return stats_; }
  // The drawn frame (the back buffer before the swap), rows top to bottom.
  render::Picture read_pixels(int width, int height) const;
  render::ProblemList& problems() { return problems_; }
  const std::string& sprite_folder() const { return sprite_folder_; }

 private:
  void quad(const render::Quad& q, QuadKind kind, render::Rgba8 color, float fill, float u0 = 0, float v0 = 0,
            float u1 = 1, float v1 = 1);
  void rect(float x0, float y0, float x1, float y1, render::Rgba8 color, QuadKind kind = QuadKind::solid,
            float u0 = 0, float v0 = 0, float u1 = 0, float v1 = 0);
  void sprite(const render::SpriteCommand& c);
  void box(const render::BoxCommand& c);
  void text(const render::TextCommand& c);
  void texture_view(const render::TextureViewCommand& c);
  void instanced(const render::InstancedCommand& c);
  void draw_commands(const render::DrawList& list);
  // The outline effect: its blurs into textures of their own before the screen is begun, then
  // its commands over what the list drew so far.
  void prepare_outlines(const render::DrawList& list);
  void outlines(const render::DrawList& list);
  bool pass_texture(const render::DrawList& list, int pass, unsigned& texture, int& w, int& h) const;
  // Starts drawing into a target of w×h pixels at `scale` reference-to-target pixels.
  void begin_target(unsigned framebuffer, int w, int h, float scale, render::Rgba8 background);
  // The quad program and buffers again, after another program (the solids) drew.
  void use_quads();
  void bind_sprite_texture(unsigned texture);
  void flush();

  const render::RenderSettings& settings_;
  std::string sprite_folder_;
  render::ProblemList problems_;
  std::unique_ptr<render::SpriteLibrary> library_;
  std::unique_ptr<render::TextRenderer> text_;
  std::unique_ptr<SpriteTextures> textures_;
  std::unique_ptr<GlyphAtlas> glyphs_;
  GlProgram programs_[kQuadKinds];
  QuadKind batch_kind_ = QuadKind::solid;
  void use_kind(QuadKind kind);
  GlInstanced instanced_;
  GlSolids solids_;
  GlOutline outline_;
  RenderTargets targets_;
  std::vector<unsigned> pass_textures_;  // this frame's passes, by index
  int target_w_ = 0, target_h_ = 0;
  unsigned vao_ = 0, vbo_ = 0, ebo_ = 0;
  std::vector<QuadVertex> vertices_;
  unsigned bound_texture_ = 0, batch_texture_ = 0;
  bool pictures_queued_ = false;
  float scale_ = 1;
  GlStats stats_;
  std::vector<render::TextRenderer::PlacedGlyph> placed_;
};

}  // namespace rf::window
