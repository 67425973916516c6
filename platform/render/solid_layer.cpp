/*
 * Collects the solid boxes seen by 3D cameras, walking the scene tree from its roots once per
 * camera. Texture cameras each get a new pass, then the main 3D camera fills the outer list. Every
 * box carries its own copy of the camera matrix, and each camera's boxes end up sorted by depth.
 */
#include "solid_layer.h"

#include <algorithm>
#include <cmath>

#include "color_convert.h"
#include "platform/engine/camera3d.h"
#include "platform/engine/engine.h"
#include "platform/engine/solid_box.h"

namespace rf::render {
namespace {

void collect(const SceneObject& object, const Camera3D& camera, const std::array<float, 16>& vp,
             std::vector<SolidCommand>& out) {
  // An inactive object hides its whole subtree, while a missing or disabled box skips only itself
  // and the children are still visited.
  if (!object.active()) return;
  const SolidBox* box = object.get<SolidBox>();
  if (box && box->enabled()) {
    const Transform& t = object.transform();
    const Vec3 s = t.lossy_scale();
    SolidCommand c;
    // The scale's sign is dropped, so a mirrored -2 sizes the box like 2.
    const Mat4 model = Mat4::trs(t.position(), t.rotation().normalized(),
                                 scale(box->half_extents, {std::abs(s.x), std::abs(s.y), std::abs(s.z)}));
    std::copy(std::begin(model.m), std::end(model.m), c.model.begin());
    c.view_projection = vp;
    for (int f = 0; f < 6; ++f) {
      c.faces[static_cast<size_t>(f)] = to_rgba8(box->face_color(f));
      c.pips[static_cast<size_t>(f)] = box->pips ? static_cast<uint8_t>(SolidBox::kFaceValues[static_cast<size_t>(f)]) : 0;
    }
    c.pip = to_rgba8(box->pip_color);
    c.depth = camera.world_to_viewport(t.position()).z;
    // A NaN depth would break the ordering the sort relies on.
    if (std::isfinite(c.depth)) out.push_back(c);
  }
  for (const Transform* child : object.transform().children()) collect(child->object(), camera, vp, out);
}

void seen_by(const Engine& engine, const Camera3D& camera, std::vector<SolidCommand>& out) {
  const std::array<float, 16> vp = camera.view_projection_array();
  for (const SceneObject* root : engine.roots()) collect(*root, camera, vp, out);
  // Farthest first: depths 3, 9, 5 become 9, 5, 3. Equal depths keep their tree order.
  std::stable_sort(out.begin(), out.end(), [](const SolidCommand& a, const SolidCommand& b) { return a.depth > b.depth; });
}

}  // namespace

void SolidLayer::append(const Engine& engine, const RenderSettings& settings, DrawList& out) {
  for (const CameraBase* base : engine.texture_cameras()) {
    const auto* camera = dynamic_cast<const Camera3D*>(base);
    if (!camera) continue;
    // Counts passes already in the list on entry, not just those added here.
    if (out.texture_passes.size() >= settings.max_texture_passes) break;
    TexturePass& pass = out.texture_passes.emplace_back();
    pass.texture = camera->target_texture;
    pass.list.width = camera->target_texture->width();
    pass.list.height = camera->target_texture->height();
    pass.list.background = to_rgba8(camera->background.value_or(Camera3D::kDefaultBackground));
    seen_by(engine, *camera, pass.list.solids);
  }
  const Camera3D* camera = Camera3D::main(engine);
  // Without a main 3D camera the list keeps its background and solids, and the passes added above
  // stay.
  if (!camera) return;
  out.background = to_rgba8(camera->background.value_or(Camera3D::kDefaultBackground));
  seen_by(engine, *camera, out.solids);
}

}  // namespace rf::render
