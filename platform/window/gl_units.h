#pragma once
// Texture units: drawing samples sprites on unit 0 and glyphs on unit 1; textures are made and
// filled on unit 2, so an upload in the middle of a frame never changes what drawing samples.
#include "gl_api.h"

namespace rf::window {

constexpr GLenum kUploadUnit = GL_TEXTURE2;

// A new w × h texture to draw into, made on the upload unit: linear filtering, clamped at its edges,
// contents undefined. The caller owns the name.
inline GLuint make_target_texture(GLint internal_format, GLenum format, int w, int h) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, internal_format, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
  return texture;
}

}  // namespace rf::window
