/*
 * Numbers the active children in sibling order and turns each number into a grid cell.
 */
#include "ui_layout.h"

#include "scene_object.h"

namespace rf {

void GridLayout::arrange() {
  int i = 0;
  for (Transform* child : transform().children()) {
    SceneObject& o = child->object();
    if (!o.active_self() || o.marked_for_destroy()) continue;
    // With 3 columns, i = 4 gives column 1, row 1, placed at (cell.x, -cell.y).
    const int col = columns > 0 ? i % columns : i;
    const int row = columns > 0 ? i / columns : 0;
    const Vec3 at = child->local_position();
    child->set_local_position({static_cast<float>(col) * cell.x, -static_cast<float>(row) * cell.y, at.z});
    ++i;
  }
}

}  // namespace rf
