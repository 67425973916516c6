/*
 * Walks the object tree to gather sprites into a temporary list, sorts that list, and moves its
 * commands into the draw list. The instanced batches follow in the order the engine's graphics
 * hold them, so a sprite's order cannot place it after a batch.
 */
#include "world_layer.h"

#include <algorithm>
#include <cmath>

#include "color_convert.h"
#include "platform/engine/engine.h"
#include "platform/engine/sprite.h"
#include "ui_layer.h"

namespace rf::render {
namespace {

struct Entry {
  int order;
  uint64_t serial;
  SpriteCommand command;
};

void collect(const SceneObject& object, const View& view, std::vector<Entry>& out) {
  if (!object.active()) return;  // an inactive object hides its whole subtree
  const Sprite* sprite = object.get<Sprite>();
  // A sprite that fails this test is skipped alone; the object's children are still visited.
  if (sprite && sprite->enabled() && !UiLayer::is_ui_object(object)) {
    SpriteCommand c{WorldLayer::quad_of(object, sprite->size, view), sprite->sprite, to_rgba8(sprite->color), 1};
    out.push_back({sprite->order, object.serial(), std::move(c)});
  }
  for (const Transform* child : object.transform().children()) collect(child->object(), view, out);
}

}  // namespace

Quad WorldLayer::quad_of(const SceneObject& object, Vec2 size, const View& view) {
  const Transform& t = object.transform();
  const Vec3 s = t.lossy_scale();
  const float angle = t.rotation().z_degrees() * kDegToRad;
  const float c = std::cos(angle), sn = std::sin(angle);
  // World axes of the sprite; a negative scale mirrors along that axis.
  const float mx = s.x < 0 ? -1.0f : 1.0f, my = s.y < 0 ? -1.0f : 1.0f;
  Quad q;
  q.centre = view.to_raster(t.position());
  // Raster y points down, so the world's y components change sign.
  q.axis_x = {mx * c, -mx * sn};
  // At 90 degrees with positive scale, axis_x is (0, -1), up the raster, and axis_y is (-1, 0), to
  // the left.
  q.axis_y = {-my * sn, -my * c};
  // Mirroring already sits in the axes, so the extents stay positive: width 2 at scale -1.5 and 72
  // pixels per unit gives 108.
  q.half_w = std::abs(size.x * s.x) * 0.5f * view.pixels_per_unit();
  q.half_h = std::abs(size.y * s.y) * 0.5f * view.pixels_per_unit();
  return q;
}

void WorldLayer::append(const Engine& engine, const View& view, DrawList& out) {
  if (!view.sees_world()) return;
  std::vector<Entry> entries;
  for (const SceneObject* root : engine.roots()) collect(*root, view, entries);
  // The depth-first walk need not follow creation order, so the serial settles equal orders.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : a.serial < b.serial;
  });
  const Graphics& graphics = engine.graphics();
  out.commands.reserve(out.commands.size() + entries.size() + graphics.instanced_batches().size());
  for (Entry& e : entries) out.commands.emplace_back(std::move(e.command));
  for (const InstancedBatch& b : graphics.instanced_batches())
    out.commands.emplace_back(InstancedCommand{b.mesh, b.submesh, b.material.sprite, to_rgba8(b.material.color),
                                               graphics.matrices(b), view.world_to_raster(), b.block});
}

}  // namespace rf::render
