#include "arena/ScrAmm.h"

#include <algorithm>

#include "arena/hit_effect.h"
#include "platform/engine/engine.h"

namespace rf {

void ScrAmm::on_create() {
  // All bullets live under one container; the coordinates the bullet was made with become local ones.
  const auto maps = engine().find_with_tag(kContainerTag);
  if (!maps.empty()) transform().set_parent(&maps.front()->transform(), false);
}

void ScrAmm::Effect() { show_effect(engine(), effBome, transform().position()); }

void ScrAmm::burst_and_remove() {
  Effect();
  engine().destroy(&object());
}

bool ScrAmm::settled_this_frame(ObjectId other) const {
  return met_frame_ == engine().clock().frame() && std::find(met_.begin(), met_.end(), other) != met_.end();
}

void ScrAmm::on_contact(SceneObject& other) {
  if (other.tag() != kTag) return;
  ScrAmm* bullet = other.get<ScrAmm>();
  if (!bullet || bullet->settled_this_frame(object().id())) return;
  // Both sides are settled here at once: once one bullet is marked for removal, the physics
  // module no longer delivers the meeting to the other, which must still take its damage.
  const uint64_t frame = engine().clock().frame();
  if (met_frame_ != frame) {
    met_frame_ = frame;
    met_.clear();
  }
  met_.push_back(other.id());
  worn_by(*bullet);
  bullet->worn_by(*this);
}

void ScrAmm::worn_by(const ScrAmm& other) {
  // Bullets of one shooter pass through each other. A bullet whose shooter is gone takes no
  // damage (it still deals its own to the other bullet).
  if (other.player_ref == player_ref || !player_ref) return;
  hp -= other.atk;
  if (hp < 0 && !object().marked_for_destroy()) burst_and_remove();
}

HitCase bullet_case(const ScrAmm* bullet, const ObjectRef& side, HitTarget target) {
  if (!bullet) return {.target = target};
  return {.target = target,
          .is_bullet = true,
          .own_side = bullet->player_ref == side,
          .shooter_present = static_cast<bool>(bullet->player_ref),
          .atk = bullet->atk};
}

}  // namespace rf
