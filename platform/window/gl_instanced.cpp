#include "gl_instanced.h"
#include "gl_shader.h"

#include "gl_api.h"

namespace rf::window {
namespace {

const char* kInstancedVertex = R"(
layout(location = 0) in vec2 a_corner;   // the unit quad, -0.5 .. 0.5
layout(location = 1) in mat4 a_world;    // per instance (locations 1..4)
uniform vec4 u_ndc;
uniform vec3 u_view;                     // scale, offset x, offset y: world to reference raster
out vec2 v_uv;
void main() {
  vec4 w = a_world * vec4(a_corner, 0.0, 1.0);
  vec2 raster = vec2(w.x * u_view.x + u_view.y, u_view.z - w.y * u_view.x);
  gl_Position = vec4(raster * u_ndc.xy + u_ndc.zw, 0.0, 1.0);
  v_uv = vec2(a_corner.x + 0.5, 0.5 - a_corner.y);  // (0, 0) at the quad's local top-left
}
)";

// Shapes in the quad's own unit square, their edges smoothed over a pixel by the derivatives.
const char* kInstancedFragment = R"(
in vec2 v_uv;
uniform sampler2D u_sprite;
uniform vec4 u_tint;
uniform vec4 u_uv;
uniform int u_kind;
uniform float u_ring;
out vec4 o_color;
float cover(float d) { return clamp(0.5 - d / max(fwidth(d), 1e-6), 0.0, 1.0); }
void main() {
  vec4 c = vec4(u_tint.rgb * u_tint.a, u_tint.a);
  vec2 p = v_uv * 2.0 - 1.0;
  p.y = -p.y;
  if (u_kind == 0) {
    c *= texture(u_sprite, mix(u_uv.xy, u_uv.zw, v_uv));
  } else if (u_kind == 3) {
    c *= cover(length(p) - 1.0);
  } else if (u_kind == 4) {
    float d = max(-1.0 - p.y, max((2.0 * (p.x - 1.0) + (p.y + 1.0)) / sqrt(5.0), (2.0 * (-p.x - 1.0) + (p.y + 1.0)) / sqrt(5.0)));
    c *= cover(d);
  } else if (u_kind == 5) {
    float r = length(p);
    c *= cover(r - 1.0) * (1.0 - cover(r - u_ring));
  }
  if (c.a <= 0.0) discard;
  o_color = c;
}
)";

}  // namespace

// Needs the GL context still current. Names are zero until created, so an init that failed halfway
// is cleaned up too.
GlInstanced::~GlInstanced() {
  if (instance_vbo_) glDeleteBuffers(1, &instance_vbo_);
  if (quad_vbo_) glDeleteBuffers(1, &quad_vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

bool GlInstanced::init(std::string& error) {
  program_ = build_program("instancing", kInstancedVertex, kInstancedFragment, error);
  if (!program_) return false;
  u_ndc_ = glGetUniformLocation(program_, "u_ndc");
  u_view_ = glGetUniformLocation(program_, "u_view");
  u_tint_ = glGetUniformLocation(program_, "u_tint");
  u_uv_ = glGetUniformLocation(program_, "u_uv");
  u_kind_ = glGetUniformLocation(program_, "u_kind");
  u_ring_ = glGetUniformLocation(program_, "u_ring");
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "u_sprite"), 0);

  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  const float corners[8] = {-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f};  // a strip
  glGenBuffers(1, &quad_vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, quad_vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &instance_vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  for (GLuint col = 0; col < 4; ++col) {
    glEnableVertexAttribArray(1 + col);
    glVertexAttribPointer(1 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                          reinterpret_cast<const void*>(sizeof(float) * 4 * col));
    glVertexAttribDivisor(1 + col, 1);
  }
  glBindVertexArray(0);
  return true;
}

void GlInstanced::draw(std::span<const Mat4> matrices, const render::WorldToRaster& view, QuadKind kind,
                       render::Rgba8 tint, const float uv[4], int w, int h, float scale, float ring_inner) {
  if (matrices.empty() || !(view.scale > 0) || tint.a == 0) return;
  glUseProgram(program_);
  // At scale 2 in a window 1280 wide the x factor is 4 / 1280, so raster x 640 maps to 2 - 1 = 1,
  // the right edge. The y factor is negative because clip space points up. A zero size gives a
  // factor of 0 instead of a division by zero.
  glUniform4f(u_ndc_, w > 0 ? 2 * scale / static_cast<float>(w) : 0, h > 0 ? -2 * scale / static_cast<float>(h) : 0,
              -1, 1);
  glUniform3f(u_view_, view.scale, view.offset_x, view.offset_y);
  glUniform4f(u_tint_, tint.r / 255.0f, tint.g / 255.0f, tint.b / 255.0f, tint.a / 255.0f);
  glUniform4f(u_uv_, uv[0], uv[1], uv[2], uv[3]);
  glUniform1i(u_kind_, static_cast<int>(kind));
  glUniform1f(u_ring_, ring_inner);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  // Replaces the whole store, so the driver need not wait for an earlier draw that still reads the
  // old matrices.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(matrices.size() * sizeof(Mat4)), matrices.data(),
               GL_STREAM_DRAW);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(matrices.size()));
}

}  // namespace rf::window
