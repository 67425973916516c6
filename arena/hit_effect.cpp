/*
 * Spawns the effect and schedules its removal in the same step, so callers have no handle to keep
 * or clean up.
 */
#include "arena/hit_effect.h"

namespace rf {

void show_effect(Engine& engine, const TemplateRef& effect, Vec3 position) {
  if (effect.empty()) return;
  const Quat turn = Quat::from_z_degrees(engine.random().range_float(0, 360));
  if (SceneObject* e = engine.spawn(effect.name, position, turn)) engine.destroy(e, kEffectLifetime);
}

}  // namespace rf
