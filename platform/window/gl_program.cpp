#include "gl_program.h"
#include "gl_shader.h"

#include "gl_api.h"

#include <cstddef>
#include <string>

namespace rf::window {
namespace {

const char* kQuadVertex = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_tex;
layout(location = 2) in vec2 a_local;
layout(location = 3) in vec3 a_shape;
layout(location = 4) in vec4 a_color;
layout(location = 5) in uint a_kind;
uniform vec4 u_ndc;
out vec2 v_tex;
out vec2 v_local;
flat out vec3 v_shape;
out vec4 v_color;
flat out uint v_kind;
void main() {
  gl_Position = vec4(a_pos * u_ndc.xy + u_ndc.zw, 0.0, 1.0);
  v_tex = a_tex;
  v_local = a_local;
  v_shape = a_shape;
  v_color = a_color;
  v_kind = a_kind;
}
)";

// The coverage rules are those of the software rasteriser (shape_coverage.h), with distances in
// window pixels: a one-pixel ramp at every edge.
const char* kQuadFragment = R"(
in vec2 v_tex;
in vec2 v_local;
flat in vec3 v_shape;
in vec4 v_color;
flat in uint v_kind;
uniform sampler2D u_sprite;
uniform sampler2D u_glyphs;
uniform float u_px;
uniform float u_ring;
out vec4 o_color;

float edge(float d) { return clamp(0.5 - d * u_px, 0.0, 1.0); }
float box_d(vec2 p, vec2 h) { return max(abs(p.x) - h.x, abs(p.y) - h.y); }
float ellipse_d(vec2 p, vec2 h) {
  if (h.x == h.y) return length(p) - h.x;
  float k0 = length(p / h);
  float k1 = length(p / (h * h));
  if (k1 == 0.0) return -min(h.x, h.y);
  return k0 * (k0 - 1.0) / k1;
}
float triangle_d(vec2 p, vec2 h) {
  float len = sqrt(4.0 * h.y * h.y + h.x * h.x);
  float bottom = -h.y - p.y;
  float right = (2.0 * h.y * (p.x - h.x) + h.x * (p.y + h.y)) / len;
  float left = (2.0 * h.y * (-p.x - h.x) + h.x * (p.y + h.y)) / len;
  return max(bottom, max(right, left));
}

void main() {
  vec4 c = vec4(v_color.rgb * v_color.a, v_color.a);
  vec2 h = v_shape.xy;
#if KIND == 0 || KIND >= 2 && KIND <= 5
  float keep = v_shape.z < h.x ? edge(v_local.x - v_shape.z) : 1.0;
#endif
#if KIND == 0
  c *= texture(u_sprite, v_tex) * (edge(box_d(v_local, h)) * keep);
#elif KIND == 2
  c *= edge(box_d(v_local, h)) * keep;
#elif KIND == 3
  c *= edge(ellipse_d(v_local, h)) * keep;
#elif KIND == 4
  c *= edge(triangle_d(v_local, h)) * keep;
#elif KIND == 5
  float outer = edge(ellipse_d(v_local, h));
  if (u_ring > 0.0) outer *= 1.0 - edge(ellipse_d(v_local, h * u_ring));
  c *= outer * keep;
#elif KIND == 6
  c *= texture(u_glyphs, v_tex).r;
#endif
  // Every program reads the kind: llvmpipe 22.3 paired the other inputs wrongly in some tiles when
  // the fragment stage left this output of the vertex stage unread. A quad in a batch of another
  // kind (a fault of the batching) shows magenta.
  if (v_kind != uint(KIND)) c = vec4(1.0, 0.0, 1.0, 1.0);
  o_color = c;
}
)";

}  // namespace

// The context that owns the program must still be current here.
GlProgram::~GlProgram() {
  if (program_) glDeleteProgram(program_);
}

bool GlProgram::build(QuadKind kind, std::string& error) {
  const std::string prefix = "#define KIND " + std::to_string(static_cast<int>(kind)) + "\n";
  program_ = build_program("quads", kQuadVertex, kQuadFragment, error, prefix);
  if (!program_) return false;
  u_ndc_ = glGetUniformLocation(program_, "u_ndc");
  u_px_ = glGetUniformLocation(program_, "u_px");
  u_ring_ = glGetUniformLocation(program_, "u_ring");
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "u_sprite"), 0);
  glUniform1i(glGetUniformLocation(program_, "u_glyphs"), 1);
  return true;
}

void GlProgram::use() const { glUseProgram(program_); }

// Call use first. For 800 by 600 pixels at scale 2, raster (0, 0) maps to (-1, 1), the top left,
// and (400, 300) to (1, -1), the bottom right.
void GlProgram::set_view(int w, int h, float scale, float ring_inner) const {
  const float sx = w > 0 ? 2 * scale / static_cast<float>(w) : 0;
  const float sy = h > 0 ? -2 * scale / static_cast<float>(h) : 0;
  glUniform4f(u_ndc_, sx, sy, -1, 1);
  // Turns distances in reference pixels into window pixels for the edge ramp: at scale 2, a point
  // 0.25 outside an edge is half a window pixel away and gets coverage 0.
  glUniform1f(u_px_, scale);
  glUniform1f(u_ring_, ring_inner);
}

}  // namespace rf::window
