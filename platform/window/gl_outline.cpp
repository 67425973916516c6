#include "gl_outline.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <iterator>
#include <vector>

#include "gl_shader.h"
#include "gl_units.h"
#include "platform/render/outline_raster.h"

namespace rf::window {
namespace {

constexpr GLenum kCoverUnit = GL_TEXTURE3;  // beside sprites (0), glyphs (1) and uploads (2)

// A rectangle from u_rect (normalised device corners: left, bottom, right, top) with texture
// coordinates 0..1 from its bottom-left corner; four vertices as a strip, no buffers.
const char* kVertex = R"(#version 330 core
uniform vec4 u_rect;
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  v_uv = corner;
  gl_Position = vec4(mix(u_rect.xy, u_rect.zw, corner), 0.0, 1.0);
}
)";

// The cover's alpha blurred along u_step.
const char* kAcross = R"(#version 330 core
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

// The across-blurred cover blurred along u_step, and the outline where it reaches past the cover.
const char* kOver = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_across;
uniform sampler2D u_cover;
uniform vec2 u_step;
uniform float u_k[17];
uniform int u_n;
uniform vec4 u_color;
uniform float u_strength;
out vec4 o_color;
void main() {
  float b = texture(u_across, v_uv).r * u_k[0];
  for (int i = 1; i <= u_n; ++i)
    b += (texture(u_across, v_uv + u_step * float(i)).r + texture(u_across, v_uv - u_step * float(i)).r) * u_k[i];
  float amount = min(b * u_strength, 1.0) * (1.0 - texture(u_cover, v_uv).a);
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
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (across_program_) glDeleteProgram(across_program_);
  if (over_program_) glDeleteProgram(over_program_);
}

bool GlOutline::init(std::string& error) {
  across_program_ = build_program("outline blur", kVertex, kAcross, error);
  if (!across_program_) return false;
  over_program_ = build_program("outline", kVertex, kOver, error);
  if (!over_program_) return false;
  glUseProgram(across_program_);
  glUniform1i(glGetUniformLocation(across_program_, "u_cover"), 3);
  glUseProgram(over_program_);
  glUniform1i(glGetUniformLocation(over_program_, "u_across"), 0);
  glUniform1i(glGetUniformLocation(over_program_, "u_cover"), 3);
  glUseProgram(0);
  glGenVertexArrays(1, &vao_);
  return true;
}

bool GlOutline::fit(int w, int h) {
  if (texture_ && w == width_ && h == height_) return true;
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  framebuffer_ = texture_ = 0;
  glGenTextures(1, &texture_);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
    return false;
  }
  width_ = w;
  height_ = h;
  return true;
}

void GlOutline::draw(unsigned cover, int cover_w, int cover_h, const render::OutlineCommand& c,
                     const render::Box& box, unsigned target, int target_w, int target_h) {
  draw_calls_ = 0;
  const std::vector<float> k = render::outline_kernel(c.radius);
  if (k.empty() || !cover || cover_w < 1 || cover_h < 1 || target_w < 1 || target_h < 1 || c.color.a == 0) return;
  if (!(box.width() > 0) || !(box.height() > 0) || !fit(cover_w, cover_h)) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    return;
  }
  glBindVertexArray(vao_);
  glActiveTexture(kCoverUnit);
  glBindTexture(GL_TEXTURE_2D, cover);
  // Across, at the cover's size, replacing what the texture held.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, cover_w, cover_h);
  glDisable(GL_BLEND);
  glUseProgram(across_program_);
  glUniform4f(glGetUniformLocation(across_program_, "u_rect"), -1, -1, 1, 1);
  glUniform2f(glGetUniformLocation(across_program_, "u_step"), 1.0f / static_cast<float>(cover_w), 0);
  set_kernel(across_program_, k);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Down, over the target.
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, target_w, target_h);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glUseProgram(over_program_);
  const float tw = static_cast<float>(target_w), th = static_cast<float>(target_h);
  glUniform4f(glGetUniformLocation(over_program_, "u_rect"), box.x0 / tw * 2 - 1, 1 - box.y1 / th * 2,
              box.x1 / tw * 2 - 1, 1 - box.y0 / th * 2);
  glUniform2f(glGetUniformLocation(over_program_, "u_step"), 0, 1.0f / static_cast<float>(cover_h));
  set_kernel(over_program_, k);
  const render::Rgba8 col = c.color;
  glUniform4f(glGetUniformLocation(over_program_, "u_color"), col.r / 255.0f, col.g / 255.0f, col.b / 255.0f,
              col.a / 255.0f);
  glUniform1f(glGetUniformLocation(over_program_, "u_strength"), c.strength);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  draw_calls_ = 2;
}

}  // namespace rf::window
