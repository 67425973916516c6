#pragma once
// A decoded picture: straight (not premultiplied) RGBA8, rows top to bottom.
#include <vector>

#include "draw_list.h"

namespace rf::render {

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgba8> pixels;  // width * height

  Rgba8 at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace rf::render
