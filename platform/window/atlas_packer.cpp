/*
 * Fills one open shelf from left to right; a rectangle that does not fit beside the last opens the
 * next shelf, and earlier ones are not revisited.
 */
#include "atlas_packer.h"

#include <algorithm>

namespace rf::window {

bool AtlasPacker::place(int w, int h, int& x, int& y) {
  if (w <= 0 || h <= 0 || w > side_ || h > side_) return false;
  if (shelf_x_ + w > side_) {  // next shelf
    shelf_y_ += shelf_h_;
    shelf_x_ = shelf_h_ = 0;
  }
  if (shelf_y_ + h > side_) return false;
  x = shelf_x_;
  y = shelf_y_;
  shelf_x_ += w;
  shelf_h_ = std::max(shelf_h_, h);
  return true;
}

}  // namespace rf::window
