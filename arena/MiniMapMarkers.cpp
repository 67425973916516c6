#include "arena/MiniMapMarkers.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "arena/AI_Control.h"
#include "arena/Player_Control.h"
#include "arena/UI_Hero.h"
#include "platform/engine/engine.h"

namespace rf {

const MiniMapMarkers::Look& MiniMapMarkers::look(Side side) {
  switch (side) {
    case Side::me: return kMe;
    case Side::player: return kPlayer;
    case Side::bot: return kBot;
  }
  return kBot;
}

bool MiniMapMarkers::place(const Camera& camera, Vec2 picture_size, Vec3 world, Vec2& out) {
  const float w = camera.viewport_width(), h = camera.viewport_height();
  if (!(camera.size > 0) || !(w > 0) || !(h > 0)) return false;
  // The camera sees `size` units up and down from its centre, and its picture's aspect sideways.
  const Vec3 c = camera.transform().position();
  const float half_h = camera.size, half_w = camera.size * w / h;
  const float u = (world.x - c.x) / half_w, v = (world.y - c.y) / half_h;
  if (!std::isfinite(u) || !std::isfinite(v) || std::abs(u) > 1 || std::abs(v) > 1) return false;
  out = {u * picture_size.x / 2, v * picture_size.y / 2};
  return true;
}

MiniMapMarkers::Side MiniMapMarkers::side_of(const SceneObject& fighter) const {
  if (fighter.get<AI_Control>()) return Side::bot;
  const UI_Hero* hud = UI_Hero::In(engine());
  const Player_Control* me = hud ? hud->player.get() : nullptr;
  return me && &me->object() == &fighter ? Side::me : Side::player;
}

bool MiniMapMarkers::scanned(const SceneObject& fighter) {
  for (const Transform* child : fighter.transform().children())
    if (child->object().name() == UI_Hero::kMarkerTemplate && !child->object().marked_for_destroy()) return true;
  return false;
}

Image* MiniMapMarkers::marker(size_t index) {
  while (markers_.size() <= index) {
    SceneObject* o = engine().create_object("Marker", &picture->transform());
    o->add<Image>();
    o->add<Sprite>();
    markers_.push_back(o->ref());
  }
  SceneObject* o = markers_[index].get();
  return o ? o->get<Image>() : nullptr;
}

void MiniMapMarkers::show(size_t& used, Vec2 at, const Look& look, const char* sprite) {
  Image* image = marker(used++);
  if (!image) return;
  SceneObject& o = image->object();
  o.set_active(true);
  o.transform().set_local_position({at.x, at.y, 0});
  image->sprite = sprite;
  image->color = look.color;
  if (Sprite* size = o.get<Sprite>()) size->size = {look.size, look.size};
}

void MiniMapMarkers::on_after_frame() {
  if (frames_++ % std::max(every_frames, 1) != 0) return;
  const Image* image = picture.get();
  const Camera* camera = cam.get();
  if (!image || !camera) return;
  const Sprite* frame = image->object().get<Sprite>();
  const Vec2 size = frame ? frame->size : Vec2{};
  size_t used = 0;
  std::optional<Vec2> me;
  for (const SceneObject* fighter : engine().find_with_tag("Player")) {
    Vec2 at;
    if (fighter->marked_for_destroy() || !place(*camera, size, fighter->transform().position(), at)) continue;
    const Side side = side_of(*fighter);
    if (side == Side::me) {
      me = at;  // drawn last, over everyone near it
      continue;
    }
    if (scanned(*fighter)) show(used, at, kScanned, kRingSprite);
    show(used, at, look(side), kDotSprite);
  }
  if (me) show(used, *me, kMe, kDotSprite);
  for (size_t i = used; i < markers_.size(); ++i)
    if (SceneObject* o = markers_[i].get()) o->set_active(false);
}

}  // namespace rf
