#include "gl_renderer.h"

#include "gl_api.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "glyph_atlas.h"
#include "platform/render/sprite_library.h"
#include "sprite_textures.h"

namespace rf::window {
namespace {

// The last quad's vertices are 65532 to 65535, just within the range of a 16-bit index.
constexpr size_t kMaxQuads = 16384;  // per draw call; 4 vertices each fit 16-bit indices
constexpr int kGlyphPage = 1024;

// The return after the switch covers a value outside the enumeration, which is drawn as a square.
QuadKind kind_of(render::Shape s) {
  switch (s) {
    case render::Shape::square: return QuadKind::square;
    case render::Shape::circle: return QuadKind::circle;
    case render::Shape::triangle: return QuadKind::triangle;
    case render::Shape::ring: return QuadKind::ring;
  }
  return QuadKind::square;
}

// Refuses NaN, infinite, empty and extremely distant quads before they reach the vertex buffer.
// The axes are not checked.
bool usable(const render::Quad& q) {
  return std::isfinite(q.centre.x) && std::isfinite(q.centre.y) && std::isfinite(q.half_w) && std::isfinite(q.half_h) &&
         q.half_w > 0 && q.half_h > 0 && std::abs(q.centre.x) < 1e7f && std::abs(q.centre.y) < 1e7f;
}

}  // namespace

// Makes no GL calls itself; the programs, buffers and textures are made in init, which must
// succeed before the first draw.
GlRenderer::GlRenderer(const render::RenderSettings& settings, const std::string& sprite_folder)
    : settings_(settings), sprite_folder_(sprite_folder) {}

// The texture owners are released first. The programs and the instanced drawer are members that
// delete their GL objects after this body, so the context has to stay current until they are gone
// too.
GlRenderer::~GlRenderer() {
  textures_.reset();
  glyphs_.reset();
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool GlRenderer::init(std::string& error) {
  for (int k = 0; k < kQuadKinds; ++k)
    if (!programs_[k].build(static_cast<QuadKind>(k), error)) return false;
  if (!instanced_.init(error) || !solids_.init(error) || !outline_.init(error)) return false;
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glGenBuffers(1, &ebo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  std::vector<uint16_t> indices(kMaxQuads * 6);
  for (size_t q = 0; q < kMaxQuads; ++q) {
    const auto b = static_cast<uint16_t>(q * 4);
    const uint16_t six[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                             static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::copy(six, six + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
  }
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = sizeof(QuadVertex);
  auto attr = [&](GLuint i, GLint n, size_t offset) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  };
  attr(0, 2, offsetof(QuadVertex, x));
  attr(1, 2, offsetof(QuadVertex, tu));
  attr(2, 2, offsetof(QuadVertex, lu));
  attr(3, 3, offsetof(QuadVertex, hw));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(QuadVertex, r)));
  glEnableVertexAttribArray(5);
  glVertexAttribIPointer(5, 1, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(QuadVertex, kind)));
  glBindVertexArray(0);

  library_ = std::make_unique<render::SpriteLibrary>(sprite_folder_, settings_, problems_);
  text_ = std::make_unique<render::TextRenderer>(settings_, problems_);
  text_->measure("A", 16);  // reads the fonts now rather than in the first frame with text
  textures_ = std::make_unique<SpriteTextures>(*library_);
  textures_->preload();
  glyphs_ = std::make_unique<GlyphAtlas>(kGlyphPage, [this] { flush(); });
  vertices_.reserve(4096);
  return true;
}

// Switches the texture for the pictures to come. Call it before queueing a picture, as quads carry
// no texture of their own.
void GlRenderer::bind_sprite_texture(unsigned texture) {
  if (texture == batch_texture_) return;
  // Pictures queued so far were made for the previous texture; other quads sample none.
  if (pictures_queued_) flush();
  batch_texture_ = texture;
}

// The flush must come before the assignment, because it draws the queued quads with the old kind's
// program.
void GlRenderer::use_kind(QuadKind kind) {
  if (kind != batch_kind_) flush();
  batch_kind_ = kind;
}

// Draws and empties the queue. It expects vao_ and vbo_ to be bound, as begin_target leaves them,
// and uses the current target's size and scale; what is queued must therefore be flushed before
// the target changes.
void GlRenderer::flush() {
  if (vertices_.empty()) return;
  const GlProgram& program = programs_[static_cast<int>(batch_kind_)];
  program.use();
  program.set_view(target_w_, target_h_, scale_, settings_.ring_inner);
  // bound_texture_ mirrors what unit 0 really holds, while batch_texture_ is what the queue needs.
  // Code that binds unit 0 directly must update the first, or this test skips a bind that is
  // needed.
  if (bound_texture_ != batch_texture_) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batch_texture_);
    bound_texture_ = batch_texture_;
  }
  // With 20000 quads, 80000 vertices are drawn as 65536 and then 14464, the second call using
  // 21696 indices. The step is a multiple of four, so no quad is split.
  for (size_t first = 0; first < vertices_.size(); first += kMaxQuads * 4) {
    const size_t count = std::min(vertices_.size() - first, kMaxQuads * 4);
    // Each part is uploaded to the start of the buffer, so the same indices from 0 serve every
    // call.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(QuadVertex)), vertices_.data() + first,
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
    ++stats_.draw_calls;
  }
  vertices_.clear();
  pictures_queued_ = false;
}

// Queues one quad that may be rotated, with fill as the visible share of its width from the left.
// Values over 1 count as 1; zero, negative and NaN draw nothing.
void GlRenderer::quad(const render::Quad& q, QuadKind kind, render::Rgba8 c, float fill, float u0, float v0, float u1,
                      float v1) {
  if (!usable(q) || !(fill > 0) || c.a == 0) return;
  use_kind(kind);
  fill = std::min(fill, 1.0f);
  const float e = 1 / scale_;  // one window pixel of room for the edge ramp
  const float hw = q.half_w, hh = q.half_h;
  // With a half width of 10 and a fill of 0.25 the cut is at -5, so the visible part runs from -10
  // to -5.
  const float cut = -hw + 2 * hw * fill;
  // A partly filled quad ends just past its cut, which spares the shader the empty part.
  const float left = -hw - e, right = fill >= 1 ? hw + e : cut + e;
  const float lu[4] = {left, right, right, left};
  const float lv[4] = {hh + e, hh + e, -hh - e, -hh - e};
  for (int i = 0; i < 4; ++i) {
    QuadVertex v{};
    // The corner in the quad's own axes is turned into raster coordinates by its two axis vectors,
    // which carry the rotation.
    v.x = q.centre.x + q.axis_x.x * lu[i] + q.axis_y.x * lv[i];
    v.y = q.centre.y + q.axis_x.y * lu[i] + q.axis_y.y * lv[i];
    // Measured from the true edges and not from the widened ones: lu = -hw gives u0 and lu = hw
    // gives u1, so the extra rim does not stretch the picture.
    v.tu = u0 + (lu[i] + hw) / (2 * hw) * (u1 - u0);
    v.tv = v0 + (hh - lv[i]) / (2 * hh) * (v1 - v0);
    v.lu = lu[i];
    v.lv = lv[i];
    v.hw = hw;
    v.hh = hh;
    // A cut equal to the half width turns the cut off in the shader, so a full quad gets no second
    // ramp on its right side.
    v.cut = fill >= 1 ? hw : cut;
    v.r = c.r, v.g = c.g, v.b = c.b, v.a = c.a;
    v.kind = static_cast<unsigned char>(kind);
    vertices_.push_back(v);
  }
  ++stats_.quads;
}

// Queues an upright rectangle with exact edges and no rim for smoothing. An empty, inverted or NaN
// rectangle is dropped, which lets callers pass parts that have shrunk to nothing.
void GlRenderer::rect(float x0, float y0, float x1, float y1, render::Rgba8 c, QuadKind kind, float u0, float v0,
                      float u1, float v1) {
  if (!(x1 > x0 && y1 > y0) || c.a == 0) return;
  use_kind(kind);
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    QuadVertex v{};
    v.x = xs[i];
    v.y = ys[i];
    v.tu = us[i];
    v.tv = vs[i];
    // Placeholders: the solid and glyph programs do no shape coverage, and a cut equal to the half
    // width cuts nothing.
    v.hw = v.hh = v.cut = 1;
    v.r = c.r, v.g = c.g, v.b = c.b, v.a = c.a;
    v.kind = static_cast<unsigned char>(kind);
    vertices_.push_back(v);
  }
  ++stats_.quads;
}

// A shape needs no texture, so it can join a batch without touching the texture state. Pictures
// and placeholders go through bind_sprite_texture first.
void GlRenderer::sprite(const render::SpriteCommand& c) {
  const SpriteTexture& t = textures_->get(c.sprite);
  if (t.kind == render::SpriteLook::Kind::shape) {
    quad(c.quad, kind_of(t.shape), c.tint, c.fill);
    return;
  }
  if (!t.texture) return;
  bind_sprite_texture(t.texture);
  // Untinted placeholders, as in the software renderer: a missing picture looks the same in any colour.
  const render::Rgba8 tint = t.kind == render::SpriteLook::Kind::placeholder ? render::Rgba8{255, 255, 255, 255} : c.tint;
  quad(c.quad, QuadKind::picture, tint, c.fill, t.u0, t.v0, t.u1, t.v1);
  // Set after quad, because a change of kind in there flushes and clears the flag. Set earlier, it
  // would be lost, and the next texture change could redraw this picture with the wrong texture.
  pictures_queued_ = true;
}

void GlRenderer::box(const render::BoxCommand& c) {
  const render::Box& b = c.box;
  if (!(std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1))) return;
  rect(b.x0, b.y0, b.x1, b.y1, c.fill);
  if (!(c.border_px > 0) || c.border.a == 0) return;
  // At most half the shorter side, so opposite borders do not overlap: a box of 100 by 20 with a
  // border of 15 gets 10. The side strips then have no height and rect drops them.
  const float t = std::min(c.border_px, std::min(b.width(), b.height()) / 2);
  rect(b.x0, b.y0, b.x1, b.y0 + t, c.border);
  rect(b.x0, b.y1 - t, b.x1, b.y1, c.border);
  // The sides run between the top and bottom strips, so a translucent border is not blended twice
  // at the corners.
  rect(b.x0, b.y0 + t, b.x0 + t, b.y1 - t, c.border);
  rect(b.x1 - t, b.y0 + t, b.x1, b.y1 - t, c.border);
}

// Laid out at the window's pixel size, so glyphs are rasterised for the pixels they cover.
void GlRenderer::text(const render::TextCommand& c) {
  render::TextCommand scaled = c;
  const float s = scale_;
  scaled.box = {c.box.x0 * s, c.box.y0 * s, c.box.x1 * s, c.box.y1 * s};
  scaled.font_px = c.font_px * s;
  text_->lay_out_glyphs(scaled, placed_);
  // Without clipping the limits lie far outside any window, so the same code below serves both
  // cases.
  const render::Box clip = c.clip ? scaled.box : render::Box{-1e9f, -1e9f, 1e9f, 1e9f};
  for (const auto& g : placed_) {
    if (g.face < 0) {  // no font has it: an empty box, as the software renderer draws it
      const float t = std::max(1.0f, g.px / 14);
      const float x0 = g.x + 0.1f * g.px, y0 = g.y - 0.7f * g.px, x1 = g.x + 0.5f * g.px, y1 = g.y;
      // Layout is in window pixels, but set_view multiplies by the scale again, so positions are
      // divided by it before they are queued.
      const float k = 1 / s;
      rect(x0 * k, y0 * k, x1 * k, (y0 + t) * k, c.color);
      rect(x0 * k, (y1 - t) * k, x1 * k, y1 * k, c.color);
      rect(x0 * k, (y0 + t) * k, (x0 + t) * k, (y1 - t) * k, c.color);
      rect((x1 - t) * k, (y0 + t) * k, x1 * k, (y1 - t) * k, c.color);
      continue;
    }
    const GlyphAtlas::Entry* e = glyphs_->get(*text_, g);
    if (!e) continue;
    float x0 = g.x + static_cast<float>(e->x_offset), y0 = g.y + static_cast<float>(e->y_offset);
    float x1 = x0 + static_cast<float>(e->width), y1 = y0 + static_cast<float>(e->height);
    float u0 = e->u0, v0 = e->v0, u1 = e->u1, v1 = e->v1;
    // Clipped on the CPU: a box cut off moves its texture coordinates with it.
    const float cx0 = std::max(x0, clip.x0), cy0 = std::max(y0, clip.y0);
    const float cx1 = std::min(x1, clip.x1), cy1 = std::min(y1, clip.y1);
    // Drops glyphs wholly outside the clip box and glyphs without area. It must stay ahead of the
    // next line, which divides by the glyph's width and height.
    if (!(cx1 > cx0 && cy1 > cy0)) continue;
    const float du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
    // A glyph from x 95 to 105 clipped at 100 loses its right half, so u1 moves halfway towards u0
    // and the visible half keeps its proportions.
    u0 += (cx0 - x0) * du, u1 -= (x1 - cx1) * du;
    v0 += (cy0 - y0) * dv, v1 -= (y1 - cy1) * dv;
    rect(cx0 / s, cy0 / s, cx1 / s, cy1 / s, c.color, QuadKind::glyph, u0, v0, u1, v1);
  }
}

void GlRenderer::begin_target(unsigned framebuffer, int w, int h, float scale, render::Rgba8 bg) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  target_w_ = w;
  target_h_ = h;
  scale_ = scale;
  glViewport(0, 0, w, h);
  const float a = bg.a / 255.0f;  // premultiplied, as everything drawn
  glClearColor(bg.r / 255.0f * a, bg.g / 255.0f * a, bg.b / 255.0f * a, a);
  glClear(GL_COLOR_BUFFER_BIT);
  use_quads();
}

// Back to the quad stream after something else (the 3D solids) drew with its own state.
void GlRenderer::use_quads() {
  glViewport(0, 0, target_w_, target_h_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  bound_texture_ = batch_texture_ = 0;
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
}

void GlRenderer::draw_commands(const render::DrawList& list) {
  size_t drawn = 0;
  for (const render::DrawCommand& command : list.commands) {
    if (drawn++ == list.world_count) outlines(list);
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, render::SpriteCommand>) sprite(c);
          else if constexpr (std::is_same_v<T, render::BoxCommand>) box(c);
          else if constexpr (std::is_same_v<T, render::TextCommand>) text(c);
          else if constexpr (std::is_same_v<T, render::TextureViewCommand>) texture_view(c);
          else instanced(c);
        },
        command);
  }
  if (list.world_count >= list.commands.size()) outlines(list);
  flush();
}

// The texture of the list's pass `pass` and its size; false when it was not drawn this frame.
bool GlRenderer::pass_texture(const render::DrawList& list, int pass, unsigned& texture, int& w, int& h) const {
  if (pass < 0 || static_cast<size_t>(pass) >= pass_textures_.size() || !pass_textures_[static_cast<size_t>(pass)])
    return false;
  const RenderTargets::Target* t = targets_.find(list.texture_passes[static_cast<size_t>(pass)].texture->id());
  if (!t) return false;
  texture = t->texture;
  w = t->width;
  h = t->height;
  return true;
}

void GlRenderer::prepare_outlines(const render::DrawList& list) {
  outline_.begin_frame();
  for (size_t i = 0; i < list.outlines.size(); ++i) {
    unsigned texture = 0;
    int w = 0, h = 0;
    if (pass_texture(list, list.outlines[i].pass, texture, w, h)) outline_.prepare(i, texture, w, h, list.outlines[i]);
  }
}

void GlRenderer::outlines(const render::DrawList& list) {
  if (list.outlines.empty()) return;
  flush();  // what came before is under the outline
  for (size_t i = 0; i < list.outlines.size(); ++i) {
    const render::OutlineCommand& c = list.outlines[i];
    unsigned texture = 0;
    int w = 0, h = 0;
    if (!pass_texture(list, c.pass, texture, w, h)) continue;
    const render::Box box{c.box.x0 * scale_, c.box.y0 * scale_, c.box.x1 * scale_, c.box.y1 * scale_};
    outline_.draw(i, w, h, c, box, target_w_, target_h_);
  }
  use_quads();
}

void GlRenderer::draw(const render::DrawList& list, const UiScale& scale) {
  stats_ = {};
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);  // flat colours stay flat (llvmpipe dithers some tiles otherwise)
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied colours throughout
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, glyphs_->texture());
  glActiveTexture(GL_TEXTURE0);
  bound_texture_ = batch_texture_ = 0;
  glBindTexture(GL_TEXTURE_2D, 0);
  // Cameras drawing into render textures first, each into its framebuffer at the texture's size.
  pass_textures_.clear();
  for (const render::TexturePass& pass : list.texture_passes) {
    RenderTargets::Target* t = targets_.acquire(pass.texture);
    pass_textures_.push_back(t ? t->texture : 0);
    if (!t) continue;
    begin_target(t->framebuffer, t->width, t->height, 1, pass.list.background);
    if (!pass.list.solids.empty()) {
      solids_.draw(pass.list.solids, t->width, t->height);
      stats_.draw_calls += solids_.last_draw_calls();
      use_quads();
    }
    draw_commands(pass.list);
  }
  prepare_outlines(list);
  render::Rgba8 bg = list.background;
  bg.a = 255;
  begin_target(0, scale.window_w, scale.window_h, scale.scale(), bg);
  if (!list.solids.empty()) {
    // The 3D board under everything else, through the whole window.
    solids_.draw_to_screen(list.solids, scale.window_w, scale.window_h, bg);
    stats_.draw_calls += solids_.last_draw_calls();
    use_quads();
  }
  draw_commands(list);
  stats_.draw_calls += outline_.draw_calls();
  glBindVertexArray(0);
  targets_.end_frame();
}

// Shows a render texture in a box: by pass index when this frame drew it, otherwise by looking up
// the texture's id. When neither gives a texture, nothing is drawn.
void GlRenderer::texture_view(const render::TextureViewCommand& c) {
  unsigned texture = 0;
  if (c.pass >= 0 && static_cast<size_t>(c.pass) < pass_textures_.size()) texture = pass_textures_[c.pass];
  else if (const RenderTargets::Target* t = targets_.find(c.texture_id)) texture = t->texture;  // what it holds
  if (!texture) return;
  bind_sprite_texture(texture);
  render::Quad q;
  q.centre = {(c.box.x0 + c.box.x1) / 2, (c.box.y0 + c.box.y1) / 2};
  q.half_w = c.box.width() / 2;
  q.half_h = c.box.height() / 2;
  // A framebuffer's first row is the picture's bottom.
  quad(q, QuadKind::picture, c.tint, 1, 0, 1, 1, 0);
  // As for sprites, set after quad so that a flush in there cannot clear it.
  pictures_queued_ = true;
}

// Bypasses the quad queue: draws what is waiting, issues its own calls, then restores the buffers
// the queue needs.
void GlRenderer::instanced(const render::InstancedCommand& c) {
  if (c.matrices.empty()) return;
  flush();  // drawing order: what came before is under the instances
  const SpriteTexture& t = textures_->get(c.sprite);
  QuadKind kind = QuadKind::picture;
  float uv[4] = {t.u0, t.v0, t.u1, t.v1};
  render::Rgba8 tint = c.tint;
  if (t.kind == render::SpriteLook::Kind::shape) {
    kind = kind_of(t.shape);
  } else {
    if (!t.texture) return;
    if (t.kind == render::SpriteLook::Kind::placeholder) tint = {255, 255, 255, 255};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    // Both records follow the direct bind above. The queue is empty after the flush, so no waiting
    // picture is affected.
    bound_texture_ = batch_texture_ = t.texture;
  }
  // The engine hands out at most its per-call limit; a longer span is still drawn in such calls.
  constexpr size_t kPerCall = 1023;
  // A span of 2500 matrices is drawn as 1023, 1023 and 454.
  for (size_t first = 0; first < c.matrices.size(); first += kPerCall) {
    instanced_.draw(c.matrices.subspan(first, std::min(kPerCall, c.matrices.size() - first)), c.view, kind, tint, uv,
                    target_w_, target_h_, scale_, settings_.ring_inner);
    ++stats_.draw_calls;
    stats_.quads += static_cast<int>(std::min(kPerCall, c.matrices.size() - first));
  }
  // The instanced drawer leaves its own vertex array and buffer bound; without these two lines the
  // next flush would upload quads into its matrix buffer.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
}

// Copies the drawn pixels into a picture with its top row first. A size of zero or less gives an
// empty picture.
render::Picture GlRenderer::read_pixels(int width, int height) const {
  render::Picture p;
  if (width <= 0 || height <= 0) return p;
  p.width = width;
  p.height = height;
  std::vector<render::Rgba8> raw(static_cast<size_t>(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL_BACK belongs to the default framebuffer, so that one must be bound for reading. Read before
  // the buffers are swapped, as the back buffer's content is undefined afterwards.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  p.pixels.resize(raw.size());
  // GL's rows go bottom to top.
  for (int y = 0; y < height; ++y)
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                p.pixels.begin() + static_cast<std::ptrdiff_t>(height - 1 - y) * width);
  // The window's alpha may be missing or altered by blending, so the picture is made fully opaque.
  for (render::Rgba8& c : p.pixels) c.a = 255;
  return p;
}

}  // namespace rf::window
