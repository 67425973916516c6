#pragma once
// The outline effect in a picture (OutlineSystem on the main camera): a texture pass holding the
// sprites of the effect's layers as the main camera sees them, at the effect's texture size,
// cleared to transparent, and an outline command that lays the blurred outline over the world
// layer. Nothing at all (no pass, no command) when the effect is off or no sprite of its layers
// is seen, so an empty layer costs no drawing.
#include "draw_list.h"
#include "render_settings.h"
#include "view.h"

namespace rf {
class Engine;
}

namespace rf::render {

class OutlineLayer {
 public:
  // `view` is the main camera's view of the list `out`.
  static void append(const Engine& engine, const View& view, const RenderSettings& settings, DrawList& out);
};

}  // namespace rf::render
