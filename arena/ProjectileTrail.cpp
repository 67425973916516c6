/*
 * Feeds the projectile renderer one spark per tagged bullet on every `every_frames`-th frame.
 */
#include "arena/ProjectileTrail.h"

#include "platform/engine/engine.h"

namespace rf {

void ProjectileTrail::on_frame() {
  ProjectileRenderer* r = renderer.get();
  // The check for values below 1 must come first, as it keeps the modulo from dividing by zero.
  if (!r || every_frames < 1 || ++frames_ % every_frames != 0) return;
  for (const SceneObject* bullet : engine().find_with_tag(tag)) {
    if (r->projectiles.size() >= max_live) return;
    const Transform& t = bullet->transform();
    r->SpawnProjectile(t.position(), t.rotation(), 0, 0);
    r->projectiles.back().scale = {spark_scale, spark_scale, 1};
  }
}

}  // namespace rf
