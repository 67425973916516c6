#pragma once
// The world layer of a picture: every active object with an enabled Sprite (and no UI control,
// see ui_layer.h), seen through the view, placed by the object's world position, rotation about z
// and lossy scale. Drawn by Sprite::order, then creation order, so higher orders come out on top.
#include "draw_list.h"
#include "view.h"

namespace rf {
class Engine;
class SceneObject;
}  // namespace rf

namespace rf::render {

class WorldLayer {
 public:
  // Appends the layer's commands to `out` (nothing when the view sees no world).
  static void append(const Engine& engine, const View& view, DrawList& out);
  // The sprite's quad in raster pixels.
  static Quad quad_of(const SceneObject& object, Vec2 size, const View& view);
};

}  // namespace rf::render
