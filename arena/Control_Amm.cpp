/*
 * Checks the tagged bullets each frame and removes the blocked ones, through ScrAmm's own burst
 * where a bullet has that behaviour and by plain destruction otherwise.
 */
#include "arena/Control_Amm.h"

#include "arena/ScrAmm.h"
#include "platform/engine/engine.h"

namespace rf {

void Control_Amm::on_frame() {
  phys::Physics2D* physics = engine().module<phys::Physics2D>();
  if (!physics) return;
  for (SceneObject* bullet : engine().find_with_tag(ScrAmm::kTag)) {
    if (bullet->marked_for_destroy() || !blocked(*physics, *bullet)) continue;
    if (ScrAmm* amm = bullet->get<ScrAmm>())
      amm->burst_and_remove();
    else
      engine().destroy(bullet);
  }
}

bool Control_Amm::blocked(phys::Physics2D& physics, const SceneObject& bullet) {
  const Vec3 p = bullet.transform().position();
  const int hits = physics.ray_cast({p.x, p.y}, {1, 0}, kReach, layer, rayHitBuffer);
  // Entry 0 is read only when hits is positive, since the buffer may still hold an earlier
  // bullet's result.
  return hits > 0 && rayHitBuffer[0].object.id() != bullet.id();
}

}  // namespace rf
