#pragma once
// Builds the draw list of the scene as the main camera sees it: the world layer, then the UI
// layer (world_layer.h, ui_layer.h). Without a main camera no world is seen: the picture, at the
// default size, holds the background and the UI only.
#include "draw_list.h"
#include "render_settings.h"

namespace rf {
class Engine;
}

namespace rf::render {

DrawList build_draw_list(const Engine& engine, const RenderSettings& settings);

}  // namespace rf::render
