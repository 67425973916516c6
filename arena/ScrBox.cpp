/*
 * Contacts are sorted by the other object's tag, and the component found on it decides who is
 * paid. A qualifying contact runs hide, then the payment, then remove. The flag set in hide makes
 * later contacts return at once, so one box pays a single time even if several things touch it
 * before it is gone.
 */
#include "arena/ScrBox.h"

#include "arena/Collector.h"
#include "arena/Hero_Control.h"
#include "arena/ScrAmm.h"
#include "platform/engine/engine.h"
#include "platform/engine/sprite.h"
#include "platform/physics/collider2d.h"

namespace rf {
namespace {

// Recurses through the children, so sprites at any depth below the box are switched off too.
void hide_sprites(Transform& t) {
  for (const auto& b : t.object().behaviours())
    if (auto* s = dynamic_cast<Sprite*>(b.get())) s->set_enabled(false);
  for (Transform* c : t.children()) hide_sprites(*c);
}

}  // namespace

void ScrBox::hide() {
  broken_ = true;
  hide_sprites(transform());
  if (auto* c = object().get<phys::Collider2D>()) c->set_enabled(false);
}

void ScrBox::remove() { engine().destroy(&object()); }

void ScrBox::on_contact(SceneObject& other) {
  if (broken_) return;
  const std::string& tag = other.tag();
  if (tag == ScrAmm::kTag) {
    ScrAmm* bullet = other.get<ScrAmm>();
    // The tag alone is not enough: without the matching component the box stays whole and can
    // still be broken later.
    if (!bullet) return;
    Collector* shooter = bullet->player_ref ? bullet->player_ref->get<Collector>() : nullptr;
    if (shooter) {
      hide();
      shooter->credit_box(shooter->box_reward());
      bullet->burst_and_remove();
      remove();
    } else if (!bullet->player_ref) {
      // The shooter is gone: the bullet bursts, the box stays.
      bullet->burst_and_remove();
    }
  } else if (tag == Hero_Control::kTag) {
    Hero_Control* unit = other.get<Hero_Control>();
    if (!unit) return;
    hide();
    unit->addBox();
    remove();
  } else if (tag == "Player") {
    Collector* toucher = other.get<Collector>();
    if (!toucher) return;
    hide();
    toucher->credit_box(toucher->box_reward());
    remove();
  }
}

}  // namespace rf
