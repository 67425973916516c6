#pragma once
// Texture units: drawing samples sprites on unit 0 and glyphs on unit 1; textures are made and
// filled on unit 2, so an upload in the middle of a frame never changes what drawing samples.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

namespace rf::window {

constexpr GLenum kUploadUnit = GL_TEXTURE2;

}  // namespace rf::window
