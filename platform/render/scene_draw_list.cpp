#include "scene_draw_list.h"

#include <algorithm>

#include "color_convert.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "outline_layer.h"
#include "solid_layer.h"
#include "ui_layer.h"
#include "view.h"
#include "world_layer.h"

namespace rf::render {
namespace {

void add_texture_passes(const Engine& engine, const RenderSettings& settings, DrawList& list) {
  for (const CameraBase* base : engine.texture_cameras()) {
    const auto* camera = dynamic_cast<const Camera*>(base);
    // Skipped ahead of the limit test, so cameras nobody can draw take no slot.
    if (!camera && !settings.texture_pass_builder) continue;
    if (list.texture_passes.size() >= settings.max_texture_passes) break;
    TexturePass pass;
    pass.texture = base->target_texture;
    pass.list.width = std::min(pass.texture->width(), settings.max_side);
    pass.list.height = std::min(pass.texture->height(), settings.max_side);
    pass.list.background = base->background ? to_rgba8(*base->background) : settings.background;
    if (camera) {
      // The view's size replaces the clamped one set above, which remains only for passes the
      // builder fills.
      const View view = View::of(camera, settings);
      pass.list.width = view.width();
      pass.list.height = view.height();
      WorldLayer::append(engine, view, pass.list);
    } else if (!settings.texture_pass_builder(engine, *base, pass.list)) {
      // The pass is dropped before being stored, so a refusal uses none of the limit.
      continue;
    }
    pass.list.world_count = pass.list.commands.size();
    pass.list.texture_passes.clear();  // passes do not nest
    list.texture_passes.push_back(std::move(pass));
  }
}

}  // namespace

DrawList build_draw_list(const Engine& engine, const RenderSettings& settings) {
  const View view = View::of(engine.main_camera(), settings);
  DrawList list;
  list.width = view.width();
  list.height = view.height();
  list.background = settings.background;
  add_texture_passes(engine, settings, list);
  SolidLayer::append(engine, settings, list);
  WorldLayer::append(engine, view, list);
  list.world_count = list.commands.size();
  OutlineLayer::append(engine, view, settings, list);
  // The UI is laid out in screen pixels, so it is drawn with or without a camera.
  UiLayer::append(engine, view, settings.ui, list);
  return list;
}

}  // namespace rf::render
