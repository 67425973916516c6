#include "gl_outline.h"

#include "gl_api.h"

#include <iterator>
#include <vector>

#include "gl_shader.h"
#include "gl_units.h"
#include "platform/render/outline_raster.h"

namespace rf::window {
namespace {

constexpr GLenum kCoverUnit = GL_TEXTURE3;  // beside sprites (0), glyphs (1) and uploads (2)

// A rectangle from u_rect (normalised device corners: left, bottom, right, top) with texture
// coordinates from u_uv (the same corners); four vertices as a strip, no buffers.
const char* kOutlineVertex = R"(
uniform vec4 u_rect;
uniform vec4 u_uv;
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  v_uv = mix(u_uv.xy, u_uv.zw, corner);
  gl_Position = vec4(mix(u_rect.xy, u_rect.zw, corner), 0.0, 1.0);
}
)";

// The cover's alpha blurred along u_step.
const char* kAcross = R"(
in vec2 v_uv;
uniform sampler2D u_cover;
uniform vec2 u_step;
uniform float u_k[17];
uniform int u_n;
out vec4 o_color;
void main() {
  float s = texture(u_cover, v_uv).a * u_k[0];
  for (int i = 1; i <= u_n; ++i)
    s += (texture(u_cover, v_uv + u_step * float(i)).a + texture(u_cover, v_uv - u_step * float(i)).a) * u_k[i];
  o_color = vec4(s);
}
)";

// The across-blurred cover blurred along u_step, and how much outline each pixel takes: where the
// blurred cover reaches past the cover itself (render::outline_amount).
const char* kDown = R"(
in vec2 v_uv;
uniform sampler2D u_across;
uniform sampler2D u_cover;
uniform vec2 u_step;
uniform float u_k[17];
uniform int u_n;
uniform float u_strength;
out vec4 o_color;
void main() {
  float b = texture(u_across, v_uv).r * u_k[0];
  for (int i = 1; i <= u_n; ++i)
    b += (texture(u_across, v_uv + u_step * float(i)).r + texture(u_across, v_uv - u_step * float(i)).r) * u_k[i];
  o_color = vec4(min(b * u_strength, 1.0) * (1.0 - texture(u_cover, v_uv).a));
}
)";

// The outline laid over the target in its colour, premultiplied.
const char* kOver = R"(
in vec2 v_uv;
uniform sampler2D u_outline;
uniform vec4 u_color;
out vec4 o_color;
void main() {
  float amount = texture(u_outline, v_uv).r;
  if (amount <= 0.002) discard;
  o_color = vec4(u_color.rgb * u_color.a, u_color.a) * amount;
}
)";

void set_kernel(unsigned program, const std::vector<float>& k) {
  float padded[render::kMaxOutlineTaps + 1] = {};
  for (size_t i = 0; i < k.size() && i < std::size(padded); ++i) padded[i] = k[i];
  glUniform1fv(glGetUniformLocation(program, "u_k"), render::kMaxOutlineTaps + 1, padded);
  glUniform1i(glGetUniformLocation(program, "u_n"), static_cast<GLint>(k.size()) - 1);
}

}  // namespace

GlOutline::~GlOutline() {
  for (Target& t : across_) release(t);
  for (Target& t : amount_) release(t);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  for (unsigned p : {across_program_, down_program_, over_program_})
    if (p) glDeleteProgram(p);
}

bool GlOutline::init(std::string& error) {
  across_program_ = build_program("outline blur across", kOutlineVertex, kAcross, error);
  if (!across_program_) return false;
  down_program_ = build_program("outline blur down", kOutlineVertex, kDown, error);
  if (!down_program_) return false;
  over_program_ = build_program("outline", kOutlineVertex, kOver, error);
  if (!over_program_) return false;
  glUseProgram(across_program_);
  glUniform1i(glGetUniformLocation(across_program_, "u_cover"), 3);
  glUseProgram(down_program_);
  glUniform1i(glGetUniformLocation(down_program_, "u_across"), 0);
  glUniform1i(glGetUniformLocation(down_program_, "u_cover"), 3);
  glUseProgram(over_program_);
  glUniform1i(glGetUniformLocation(over_program_, "u_outline"), 0);
  glUseProgram(0);
  glGenVertexArrays(1, &vao_);
  return true;
}

void GlOutline::release(Target& t) {
  if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
  if (t.texture) glDeleteTextures(1, &t.texture);
  t = {};
}

bool GlOutline::fit(Target& t, int w, int h) {
  if (t.texture && w == t.width && h == t.height) return true;
  release(t);
  t.texture = make_target_texture(GL_R8, GL_RED, w, h);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    release(t);
    return false;
  }
  t.width = w;
  t.height = h;
  return true;
}

GlOutline::Part GlOutline::part_of(const render::OutlineCommand& c, int cover_w, int cover_h) {
  const render::Box& r = c.reach;
  const float cw = static_cast<float>(cover_w), ch = static_cast<float>(cover_h);
  return {r.x0 / cw, 1 - r.y1 / ch, r.x1 / cw, 1 - r.y0 / ch};
}

// One blur pass over the part, into `into`. The part and a margin of the kernel's reach round it
// are cleared first (the next pass reads that far beyond the part); nothing else is ever read.
void GlOutline::blur_pass(unsigned program, const Target& into, const Part& p, float step_u, float step_v,
                          const std::vector<float>& k) {
  glBindFramebuffer(GL_FRAMEBUFFER, into.framebuffer);
  glViewport(0, 0, into.width, into.height);
  const int margin = static_cast<int>(k.size()) + 1;
  const int x0 = static_cast<int>(p.u0 * static_cast<float>(into.width)) - margin;
  const int y0 = static_cast<int>(p.v0 * static_cast<float>(into.height)) - margin;
  const int x1 = static_cast<int>(p.u1 * static_cast<float>(into.width) + 1) + margin;
  const int y1 = static_cast<int>(p.v1 * static_cast<float>(into.height) + 1) + margin;
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, y0, x1 - x0, y1 - y0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(program);
  glUniform4f(glGetUniformLocation(program, "u_rect"), p.u0 * 2 - 1, p.v0 * 2 - 1, p.u1 * 2 - 1, p.v1 * 2 - 1);
  glUniform4f(glGetUniformLocation(program, "u_uv"), p.u0, p.v0, p.u1, p.v1);
  glUniform2f(glGetUniformLocation(program, "u_step"), step_u, step_v);
  set_kernel(program, k);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++draw_calls_;
}

void GlOutline::prepare(size_t index, unsigned cover, int cover_w, int cover_h, const render::OutlineCommand& c) {
  if (index >= kMaxOutlines) return;
  if (across_.size() <= index) {
    across_.resize(index + 1);
    amount_.resize(index + 1);
  }
  amount_[index].ready = false;
  const std::vector<float> k = render::outline_kernel(c.radius);
  const render::Box& r = c.reach;
  if (k.empty() || !cover || cover_w < 1 || cover_h < 1 || c.color.a == 0 || !(r.x1 > r.x0 && r.y1 > r.y0)) return;
  if (!fit(across_[index], cover_w, cover_h) || !fit(amount_[index], cover_w, cover_h)) return;
  const Part p = part_of(c, cover_w, cover_h);
  glBindVertexArray(vao_);
  glDisable(GL_BLEND);
  glActiveTexture(kCoverUnit);
  glBindTexture(GL_TEXTURE_2D, cover);
  blur_pass(across_program_, across_[index], p, 1.0f / static_cast<float>(cover_w), 0, k);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, across_[index].texture);
  glUseProgram(down_program_);
  glUniform1f(glGetUniformLocation(down_program_, "u_strength"), c.strength);
  blur_pass(down_program_, amount_[index], p, 0, 1.0f / static_cast<float>(cover_h), k);
  glEnable(GL_BLEND);
  amount_[index].ready = true;
}

void GlOutline::draw(size_t index, int cover_w, int cover_h, const render::OutlineCommand& c, const render::Box& box,
                     int target_w, int target_h) {
  if (index >= amount_.size() || !amount_[index].ready || target_w < 1 || target_h < 1) return;
  if (!(box.width() > 0) || !(box.height() > 0)) return;
  const Part p = part_of(c, cover_w, cover_h);
  glBindVertexArray(vao_);
  glViewport(0, 0, target_w, target_h);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, amount_[index].texture);
  glUseProgram(over_program_);
  const render::Box& r = c.reach;
  const float tw = static_cast<float>(target_w), th = static_cast<float>(target_h);
  const float sx = box.width() / static_cast<float>(cover_w), sy = box.height() / static_cast<float>(cover_h);
  const float x0 = box.x0 + r.x0 * sx, x1 = box.x0 + r.x1 * sx, y0 = box.y0 + r.y0 * sy, y1 = box.y0 + r.y1 * sy;
  glUniform4f(glGetUniformLocation(over_program_, "u_rect"), x0 / tw * 2 - 1, 1 - y1 / th * 2, x1 / tw * 2 - 1,
              1 - y0 / th * 2);
  glUniform4f(glGetUniformLocation(over_program_, "u_uv"), p.u0, p.v0, p.u1, p.v1);
  const render::Rgba8 col = c.color;
  glUniform4f(glGetUniformLocation(over_program_, "u_color"), col.r / 255.0f, col.g / 255.0f, col.b / 255.0f,
              col.a / 255.0f);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++draw_calls_;
}

void GlOutline::begin_frame() {
  draw_calls_ = 0;
  for (Target& t : amount_) t.ready = false;
}

}  // namespace rf::window
