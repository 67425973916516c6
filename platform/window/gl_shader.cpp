#include "gl_shader.h"

#include "gl_api.h"

namespace rf::window {
namespace {

unsigned compile(GLenum type, const char* prefix, const char* source, const char* what, std::string& error) {
  const GLuint s = glCreateShader(type);
  const char* parts[3] = {kGlslPreamble, prefix, source};
  glShaderSource(s, 3, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  char log[1024] = {};
  glGetShaderInfoLog(s, sizeof log, nullptr, log);
  error = std::string(what) + ": shader does not compile: " + log;
  glDeleteShader(s);
  return 0;
}

}  // namespace

unsigned build_program(const char* what, const char* vertex, const char* fragment, std::string& error,
                       const std::string& fragment_prefix) {
  const GLuint vs = compile(GL_VERTEX_SHADER, "", vertex, what, error);
  if (!vs) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_prefix.c_str(), fragment, what, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deletion only flags an attached shader; GL keeps it until the program goes too.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  char log[1024] = {};
  glGetProgramInfoLog(program, sizeof log, nullptr, log);
  error = std::string(what) + ": program does not link: " + log;
  glDeleteProgram(program);
  return 0;
}

}  // namespace rf::window
