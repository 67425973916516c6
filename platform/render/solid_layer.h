#pragma once
// The 3D part of the picture: every active SolidBox seen through the main 3D camera, as solid
// commands sorted far to near. With a main 3D camera the picture takes its background.
#include "draw_list.h"

namespace rf {
class Engine;
}

namespace rf::render {

struct SolidLayer {
  static void append(const Engine& engine, DrawList& out);
};

}  // namespace rf::render
