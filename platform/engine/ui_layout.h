#pragma once
// Places the children of its object on a grid, left to right, then downwards, so lists that code
// fills (roster buttons, removal entries) keep a layout that any renderer draws the same way.
// Only active children that are not being destroyed take a cell; the others are skipped.
#include "behaviour.h"
#include "geometry.h"

namespace rf {

class GridLayout : public Behaviour {
 public:
  Vec3 cell{80, 80, 0};  // distance between neighbouring cells: x to the right, y downwards
  int columns = 0;       // cells per row; 0: one row

  // Puts every child in its cell at once (also done after every frame).
  void arrange();
  void on_after_frame() override { arrange(); }
};

}  // namespace rf
