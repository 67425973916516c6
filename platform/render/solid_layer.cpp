#include "solid_layer.h"

#include <algorithm>
#include <cmath>

#include "color_convert.h"
#include "platform/engine/camera3d.h"
#include "platform/engine/engine.h"
#include "platform/engine/solid_box.h"

namespace rf::render {
namespace {

void collect(const SceneObject& object, const Camera3D& camera, const Mat4& vp, std::vector<SolidCommand>& out) {
  if (!object.active()) return;
  const SolidBox* box = object.get<SolidBox>();
  if (box && box->enabled()) {
    const Transform& t = object.transform();
    const Vec3 s = t.lossy_scale();
    SolidCommand c;
    c.model = mat4_pose(t.position(), t.rotation(), scale(box->half_extents, {std::abs(s.x), std::abs(s.y), std::abs(s.z)}));
    c.view_projection = vp;
    for (int f = 0; f < 6; ++f) {
      c.faces[static_cast<size_t>(f)] = to_rgba8(box->face_color(f));
      c.pips[static_cast<size_t>(f)] = box->pips ? static_cast<uint8_t>(SolidBox::kFaceValues[static_cast<size_t>(f)]) : 0;
    }
    c.pip = to_rgba8(box->pip_color);
    c.depth = camera.world_to_viewport(t.position()).z;
    if (std::isfinite(c.depth)) out.push_back(c);
  }
  for (const Transform* child : object.transform().children()) collect(child->object(), camera, vp, out);
}

}  // namespace

void SolidLayer::append(const Engine& engine, DrawList& out) {
  const Camera3D* camera = Camera3D::main(engine);
  if (!camera) return;
  out.background = to_rgba8(camera->background);
  const Mat4 vp = camera->view_projection();
  for (const SceneObject* root : engine.roots()) collect(*root, *camera, vp, out.solids);
  std::stable_sort(out.solids.begin(), out.solids.end(),
                   [](const SolidCommand& a, const SolidCommand& b) { return a.depth > b.depth; });
}

}  // namespace rf::render
