#pragma once
// Builds the draw list of the scene as the main camera sees it: the world layer, then the UI
// layer (world_layer.h, ui_layer.h). Without a main camera no world is seen: the picture, at the
// default size, holds the background and the UI only.
//
// Before that, every other camera that draws into a render texture (Engine::texture_cameras)
// gets a texture pass: the world layer as it sees it, at the texture's size, cleared to the
// camera's background (the settings' without one). Image controls showing a texture become
// texture views of the last pass drawn into it. Orthographic cameras (Camera) get their world
// layer; other cameras get a pass only through settings.texture_pass_builder.
#include "draw_list.h"
#include "render_settings.h"

namespace rf {
class Engine;
}

namespace rf::render {

DrawList build_draw_list(const Engine& engine, const RenderSettings& settings);

}  // namespace rf::render
