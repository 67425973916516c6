#pragma once
// The outline effect's drawing in software (OutlineCommand, draw_list.h): the cover picture's
// alpha blurred by a separable Gaussian, and the outline blended onto the canvas where the blurred
// cover reaches beyond the cover itself. The kernel is shared with the OpenGL back end, so both
// draw the same outline.
#include <vector>

#include "draw_list.h"
#include "picture.h"
#include "software_canvas.h"

namespace rf::render {

// At most this many taps each side of the centre, whatever the radius asks.
inline constexpr int kMaxOutlineTaps = 16;

// Normalised Gaussian weights for offsets 0..n (the kernel is symmetric), reaching `radius`
// pixels: n = ceil(radius) capped at kMaxOutlineTaps, sigma = radius / 2. Empty for a radius
// that is not above 0.
std::vector<float> outline_kernel(float radius);

// How much of the outline's colour a pixel takes: the blurred cover times the gain, at most 1,
// outside the cover (`cover` and `blurred` 0..1).
inline float outline_amount(float cover, float blurred, float strength) {
  const float b = blurred * strength;
  return (b < 1 ? b : 1) * (1 - cover);
}

// Blends the outline of `cover` (the pass picture the command names) onto `canvas`.
void draw_outline(SoftwareCanvas& canvas, const Picture& cover, const OutlineCommand& command);

}  // namespace rf::render
