/*
 * Fixes a render texture's size and depth at construction, forcing both into the supported values.
 */
#include "render_texture.h"

#include <algorithm>

namespace rf {

namespace {
int depth_of(int bits) { return bits == 0 || bits == 16 || bits == 24 || bits == 32 ? bits : 16; }
}  // namespace

// Raising max_side to at least 1 keeps clamp's bounds in order. With the default 4096, a width of
// 5000 becomes 4096 and 0 becomes 1.
RenderTexture::RenderTexture(uint64_t id, int width, int height, int depth_bits, int max_side)
    : id_(id),
      width_(std::clamp(width, 1, std::max(max_side, 1))),
      height_(std::clamp(height, 1, std::max(max_side, 1))),
      depth_bits_(depth_of(depth_bits)) {}

}  // namespace rf
