#pragma once
// Keeps a screen UI object (and everything under it) at its distance from an edge of the screen
// when the screen is not the shape the UI was laid out for (1280×720 reference pixels; a window of
// another shape shows more reference pixels one way). `anchor` is the point of the screen the
// object's laid-out position is measured from, in fractions: (0, 0) bottom-left (the default
// without an anchor), (1, 1) top-right, (0.5, 0.5) the centre. An anchor under another one
// replaces it for its subtree. Renderers and hit tests apply it; the object's transform stays as
// laid out, so game code reads the positions it set.
#include <cmath>

#include "behaviour.h"
#include "geometry.h"

namespace rf {

class UiAnchor : public PassiveComponent {
 public:
  Vec2 anchor{0, 0};

  // How far the subtree moves on a screen of `screen` pixels laid out for `layout`.
  Vec2 shift(Vec2 screen, Vec2 layout) const {
    const Vec2 s{anchor.x * (screen.x - layout.x), anchor.y * (screen.y - layout.y)};
    return {std::isfinite(s.x) ? s.x : 0, std::isfinite(s.y) ? s.y : 0};
  }
};

}  // namespace rf
