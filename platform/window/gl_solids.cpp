#include "gl_solids.h"
#include "gl_shader.h"

#include "gl_api.h"

#include <array>

namespace rf::window {
namespace {

const char* kSolidVertex = R"(
layout(location = 0) in vec3 a_pos;   // the cube from -1 to 1
layout(location = 1) in vec2 a_uv;    // the face's own coordinates, -1 to 1
layout(location = 2) in float a_face; // +x, -x, +y, -y, +z, -z
uniform mat4 u_mvp;
uniform mat4 u_model;
out vec2 v_uv;
flat out int v_face;
out vec3 v_normal;
void main() {
  gl_Position = u_mvp * vec4(a_pos, 1.0);
  v_uv = a_uv;
  v_face = int(a_face + 0.5);
  int axis = v_face / 2;
  vec3 n = vec3(0.0);
  n[axis] = (v_face % 2 == 0) ? 1.0 : -1.0;
  v_normal = mat3(u_model) * n;
}
)";

// Pip centres as the software rasteriser lays them out (solid_raster.cpp).
const char* kSolidFragment = R"(
in vec2 v_uv;
flat in int v_face;
in vec3 v_normal;
uniform vec4 u_faces[6];
uniform int u_pips[6];
uniform vec4 u_pip;
out vec4 o_color;

bool pip_at(vec2 c) { return length(v_uv - c) < 0.17; }
bool on_pip(int n) {
  float k = 0.5;
  if (n == 1) return pip_at(vec2(0.0));
  if (n == 2) return pip_at(vec2(-k, -k)) || pip_at(vec2(k, k));
  if (n == 3) return pip_at(vec2(-k, -k)) || pip_at(vec2(0.0)) || pip_at(vec2(k, k));
  bool corners = pip_at(vec2(-k, -k)) || pip_at(vec2(k, -k)) || pip_at(vec2(-k, k)) || pip_at(vec2(k, k));
  if (n == 4) return corners;
  if (n == 5) return corners || pip_at(vec2(0.0));
  if (n == 6) return corners || pip_at(vec2(0.0, -k)) || pip_at(vec2(0.0, k));
  return false;
}
void main() {
  vec4 c = u_faces[v_face];
  if (on_pip(u_pips[v_face])) c = u_pip;
  float light = 0.7 + 0.3 * max(0.0, dot(normalize(v_normal), vec3(0.3, 0.9, -0.32)));
  if (on_pip(u_pips[v_face])) light = 1.0;
  o_color = vec4(c.rgb * light * c.a, c.a);
}
)";

// Six tightly packed floats; the byte offsets given to glVertexAttribPointer in init (0, 3 and 5
// floats) depend on this order.
struct Vertex {
  float x, y, z, u, v, face;
};

}  // namespace

// GL names are deleted here, so the context that made them must still be current. Names still 0
// were never created and are skipped, which covers an init that failed early.
GlSolids::~GlSolids() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (colour_) glDeleteTextures(1, &colour_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

bool GlSolids::init(std::string& error) {
  program_ = build_program("solids", kSolidVertex, kSolidFragment, error);
  if (!program_) return false;
  u_mvp_ = glGetUniformLocation(program_, "u_mvp");
  u_model_ = glGetUniformLocation(program_, "u_model");
  u_faces_ = glGetUniformLocation(program_, "u_faces");
  u_pips_ = glGetUniformLocation(program_, "u_pips");
  u_pip_ = glGetUniformLocation(program_, "u_pip");
  // Four corners per face, each face in its own coordinates.
  std::vector<Vertex> vertices;
  std::vector<unsigned short> indices;
  for (int f = 0; f < 6; ++f) {
    const int axis = f / 2, ua = (axis + 1) % 3, va = (axis + 2) % 3;
    const float sign = f % 2 == 0 ? 1.0f : -1.0f;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const auto base = static_cast<unsigned short>(vertices.size());
    for (const auto& c : corners) {
      float p[3];
      p[axis] = sign;
      p[ua] = c[0];
      p[va] = c[1];
      vertices.push_back({p[0], p[1], p[2], c[0], c[1], static_cast<float>(f)});
    }
    for (unsigned short i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<unsigned short>(base + i));
  }
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned short)), indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(5 * sizeof(float)));
  glBindVertexArray(0);
  return true;
}

void GlSolids::draw(const std::vector<render::SolidCommand>& solids, int w, int h) {
  draw_calls_ = 0;
  if (solids.empty() || !program_) return;
  glViewport(0, 0, w, h);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // Where depths are equal, the solid later in the list wins.
  glDepthFunc(GL_LEQUAL);
  // Without blending a fragment replaces what lies beneath, its alpha included, so a translucent
  // face does not show the boxes behind it.
  glDisable(GL_BLEND);
  glUseProgram(program_);
  glBindVertexArray(vao_);
  for (const render::SolidCommand& s : solids) {
    // The clip matrix of this box: camera times pose.
    std::array<float, 16> mvp{};
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        // Matrices are column-major, element (row r, column c) at c * 4 + r, which is why they are
        // uploaded untransposed. For example mvp[13] sums view_projection[1], [5], [9] and [13]
        // times model[12] to [15].
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += s.view_projection[k * 4 + r] * s.model[c * 4 + k];
        mvp[c * 4 + r] = sum;
      }
    float faces[24];
    int pips[6];
    for (int f = 0; f < 6; ++f) {
      const render::Rgba8 c = s.faces[static_cast<size_t>(f)];
      // Colours go up with straight alpha; the fragment stage multiplies by alpha after lighting,
      // so its output is premultiplied.
      faces[f * 4] = c.r / 255.0f;
      faces[f * 4 + 1] = c.g / 255.0f;
      faces[f * 4 + 2] = c.b / 255.0f;
      faces[f * 4 + 3] = c.a / 255.0f;
      pips[f] = s.pips[static_cast<size_t>(f)];
    }
    glUniformMatrix4fv(u_mvp_, 1, GL_FALSE, mvp.data());
    // The pose is also needed without the camera, to turn normals for lighting. An unrotated +y
    // face gets 0.7 + 0.3 × 0.9 = 0.97 brightness and -y, facing away, stays at 0.7; pips are left
    // unlit.
    glUniformMatrix4fv(u_model_, 1, GL_FALSE, s.model.data());
    glUniform4fv(u_faces_, 6, faces);
    glUniform1iv(u_pips_, 6, pips);
    glUniform4f(u_pip_, s.pip.r / 255.0f, s.pip.g / 255.0f, s.pip.b / 255.0f, s.pip.a / 255.0f);
    // 36 indices are 6 faces of 2 triangles.
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    ++draw_calls_;
  }
  glBindVertexArray(0);
  // Blending is left on and depth testing off whatever they were before the call.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
}

bool GlSolids::screen_target(int w, int h) {
  if (fbo_ && fbo_w_ == w && fbo_h_ == h) return true;
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenTextures(1, &colour_);
    glGenRenderbuffers(1, &depth_);
  }
  glBindTexture(GL_TEXTURE_2D, colour_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The texture has a single level, and GL's default minifying filter expects mipmaps, so a filter
  // without them must be set.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A failed size is stored as 0×0, which no request from draw_to_screen matches, so the next call
  // tries again instead of reusing an incomplete framebuffer.
  fbo_w_ = ok ? w : 0;
  fbo_h_ = ok ? h : 0;
  return ok;
}

void GlSolids::draw_to_screen(const std::vector<render::SolidCommand>& solids, int w, int h, render::Rgba8 bg) {
  if (solids.empty() || w < 1 || h < 1 || !screen_target(w, h)) return;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, w, h);
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  draw(solids, w, h);
  // Both framebuffers have the same size and the same bottom-left origin, so the copy neither
  // scales nor flips. Only colour is copied; the depth has done its work by now.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace rf::window
