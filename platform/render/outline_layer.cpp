#include "outline_layer.h"

#include <algorithm>
#include <cmath>

#include "color_convert.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/outline_system.h"
#include "ui_layer.h"
#include "world_layer.h"

namespace rf::render {
namespace {

// Whether the quad or its outline, `grow` pixels wide, can touch the picture (the quad's corners
// lie within half_w + half_h of its centre).
bool seen(const Quad& q, const View& view, float grow) {
  const float reach = q.half_w + q.half_h + grow;
  return q.centre.x + reach >= 0 && q.centre.y + reach >= 0 && q.centre.x - reach <= static_cast<float>(view.width()) &&
         q.centre.y - reach <= static_cast<float>(view.height());
}

bool on_layers(int layer, LayerMask mask) { return layer >= 0 && layer < 32 && ((mask >> layer) & 1u) != 0; }

// `inherited` is the layer of the nearest ancestor that has one other than "Default" (0).
void collect(const SceneObject& object, int inherited, LayerMask mask, const View& view, float grow, DrawList& out,
             Box& reach) {
  if (!object.active()) return;
  const int layer = object.layer() != 0 ? object.layer() : inherited;
  const Sprite* sprite = object.get<Sprite>();
  if (sprite && sprite->enabled() && on_layers(layer, mask) && !UiLayer::is_ui_object(object)) {
    // Only the cover counts, so every sprite is drawn white at its own alpha.
    const Rgba8 cover{255, 255, 255, to_rgba8(sprite->color).a};
    const Quad quad = WorldLayer::quad_of(object, sprite->size, view);
    if (seen(quad, view, grow)) {
      out.commands.emplace_back(SpriteCommand{quad, sprite->sprite, cover, 1});
      const float r = quad.half_w + quad.half_h + grow + 1;
      reach = {std::min(reach.x0, quad.centre.x - r), std::min(reach.y0, quad.centre.y - r),
               std::max(reach.x1, quad.centre.x + r), std::max(reach.y1, quad.centre.y + r)};
    }
  }
  for (const Transform* child : object.transform().children()) collect(child->object(), layer, mask, view, grow, out, reach);
}

const OutlineSystem* effect_of(const Camera* camera) {
  if (!camera) return nullptr;
  const OutlineSystem* effect = camera->object().get<OutlineSystem>();
  if (!effect || !effect->enabled() || effect->layer == 0 || !effect->texture()) return nullptr;
  if (!(effect->width > 0) || effect->color.a <= 0) return nullptr;
  return effect;
}

}  // namespace

void OutlineLayer::append(const Engine& engine, const View& view, const RenderSettings& settings, DrawList& out) {
  const OutlineSystem* effect = effect_of(engine.main_camera());
  if (!effect || !view.sees_world() || out.texture_passes.size() >= settings.max_texture_passes) return;
  const RenderTexturePtr& texture = effect->texture();
  // The texture keeps its pixel per `downsample` screen pixels; its picture is centred on the list's.
  const float d = static_cast<float>(std::clamp(effect->downsample, 1, OutlineSystem::kMaxDownsample));
  TexturePass pass;
  pass.texture = texture;
  pass.list.width = std::min(texture->width(), settings.max_side);
  pass.list.height = std::min(texture->height(), settings.max_side);
  pass.list.background = {0, 0, 0, 0};
  const View through = view.scaled(1 / d, pass.list.width, pass.list.height);
  const float radius = std::min(effect->width, OutlineSystem::kMaxWidth) / d;
  Box reach{1e30f, 1e30f, -1e30f, -1e30f};
  for (const SceneObject* root : engine.roots()) collect(*root, 0, effect->layer, through, radius, pass.list, reach);
  if (pass.list.commands.empty()) return;
  pass.list.world_count = pass.list.commands.size();
  OutlineCommand outline;
  outline.pass = static_cast<int>(out.texture_passes.size());
  const float half_w = static_cast<float>(pass.list.width) * d / 2, half_h = static_cast<float>(pass.list.height) * d / 2;
  const float cx = static_cast<float>(out.width) / 2, cy = static_cast<float>(out.height) / 2;
  outline.box = {cx - half_w, cy - half_h, cx + half_w, cy + half_h};
  outline.color = to_rgba8(effect->color);
  outline.radius = radius;
  const float w = static_cast<float>(pass.list.width), h = static_cast<float>(pass.list.height);
  outline.reach = {std::floor(std::clamp(reach.x0, 0.0f, w)), std::floor(std::clamp(reach.y0, 0.0f, h)),
                   std::ceil(std::clamp(reach.x1, 0.0f, w)), std::ceil(std::clamp(reach.y1, 0.0f, h))};
  outline.strength = effect->strength;
  out.texture_passes.push_back(std::move(pass));
  out.outlines.push_back(outline);
}

}  // namespace rf::render
