/*
 * Ties the minimap camera and image to one render texture made at start; a camera or image that is
 * not set is simply skipped, here and in `ReText`.
 */
#include "arena/MiniMap.h"

#include "platform/engine/engine.h"

namespace rf {

void MiniMap::on_create() {
  expose("ReText", [this] { ReText(); });
}

void MiniMap::on_start() {
  rt = engine().graphics().create_render_texture(kSide, kSide, kDepthBits);
  if (Camera* c = cam.get()) c->target_texture = rt;
  rt->release();
  if (Image* image = rawimage.get()) image->texture = rt;
}

void MiniMap::ReText() {
  Camera* c = cam.get();
  if (c) c->object().set_active(true);
  if (rt) rt->release();
  if (Image* image = rawimage.get()) image->texture = rt;
  if (c) c->object().set_active(false);
}

}  // namespace rf
