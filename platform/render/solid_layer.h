#pragma once
// The 3D part of the picture: every active SolidBox seen through the main 3D camera, as solid
// commands sorted far to near; with a main 3D camera the picture takes its background. Every 3D
// camera that draws into a render texture adds a texture pass of what it sees (within the
// settings' pass limit), which image controls showing that texture then show.
#include "draw_list.h"
#include "render_settings.h"

namespace rf {
class Engine;
}

namespace rf::render {

struct SolidLayer {
  static void append(const Engine& engine, const RenderSettings& settings, DrawList& out);
};

}  // namespace rf::render
