#pragma once
// The one place that picks the GL API the window renderer is written against: desktop OpenGL 3.3
// core, or OpenGL ES 3.0 in the browser (WebGL 2 through emscripten). The renderer keeps to what
// both have: no polygon modes, no mapped buffers, RGBA8/R8 textures, RGBA bytes read back.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace rf::window {

// The first lines of every shader stage: the language version and, for ES, the precisions that
// desktop GLSL has by default. The sources themselves are one text each, for both.
#if defined(__EMSCRIPTEN__)
inline constexpr const char* kGlslPreamble = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
inline constexpr const char* kGlslPreamble = "#version 330 core\n";
#endif

}  // namespace rf::window
