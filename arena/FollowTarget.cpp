/*
 * Registers itself as the engine's one follower and eases its object toward the target.
 */
#include "arena/FollowTarget.h"

#include "platform/engine/engine.h"

namespace rf {

FollowTarget* FollowTarget::In(const Engine& engine) { return engine.singletons().get<FollowTarget>(); }

void FollowTarget::on_create() { engine().singletons().set(this); }

void FollowTarget::on_destroy() { engine().singletons().clear(this); }

void FollowTarget::on_after_frame() {
  const SceneObject* t = target.get();
  if (!t) return;
  const Vec3 here = transform().position();
  const Vec3 goal = t->transform().position();
  // At 0.15 a gap of 10 units closes by 1.5 in the first frame and 1.275 in the next.
  transform().set_position(lerp(here, {goal.x, goal.y, here.z}, smoothTime));
}

}  // namespace rf
