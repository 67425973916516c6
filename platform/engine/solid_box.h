#pragma once
// What a renderer draws for a 3D object: a solid box of `half_extents` (times the object's
// scale) at the object's pose, seen through the main 3D camera. Faces take `color` unless
// `face_colors` gives one per face, in the order +x, -x, +y, -y, +z, -z. With `pips` the box is a
// die: each face carries the pips of the face value whose axis points out of it (+z 1, -x 2,
// -z 3, +y 4, +x 5, -y 6), the same table the dice read their faces with.
#include <array>
#include <vector>

#include "behaviour.h"
#include "geometry.h"
#include "sprite.h"

namespace rf {

class SolidBox : public PassiveComponent {
 public:
  Vec3 half_extents{0.5f, 0.5f, 0.5f};
  Color color;
  std::vector<Color> face_colors;  // empty, or six
  bool pips = false;
  Color pip_color{0.1f, 0.1f, 0.12f, 1};

  // The face value shown on each face, in face order (+x, -x, +y, -y, +z, -z).
  static constexpr std::array<int, 6> kFaceValues{5, 2, 4, 6, 1, 3};
  Color face_color(int face) const {
    return face_colors.size() == 6 ? face_colors[static_cast<size_t>(face)] : color;
  }
};

}  // namespace rf
