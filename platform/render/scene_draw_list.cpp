#include "scene_draw_list.h"

#include "platform/engine/engine.h"
#include "solid_layer.h"
#include "ui_layer.h"
#include "view.h"
#include "world_layer.h"

namespace rf::render {

DrawList build_draw_list(const Engine& engine, const RenderSettings& settings) {
  const View view = View::of(engine.main_camera(), settings);
  DrawList list;
  list.width = view.width();
  list.height = view.height();
  list.background = settings.background;
  SolidLayer::append(engine, list);
  WorldLayer::append(engine, view, list);
  list.world_count = list.commands.size();
  // The UI is laid out in screen pixels, so it is drawn with or without a camera.
  UiLayer::append(engine, view, settings.ui, list);
  return list;
}

}  // namespace rf::render
