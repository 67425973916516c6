#pragma once
// Engine colours (floats, 0..1) as 8-bit channels; out-of-range and non-finite values are clamped.
#include <cmath>

#include "draw_list.h"
#include "platform/engine/sprite.h"

namespace rf::render {

inline uint8_t to_channel(float v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255));
}

inline Rgba8 to_rgba8(const Color& c) { return {to_channel(c.r), to_channel(c.g), to_channel(c.b), to_channel(c.a)}; }

}  // namespace rf::render
