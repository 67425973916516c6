#include "arena/FollowTarget.h"

#include "arena/SceneInstance.h"

namespace rf {

FollowTarget* FollowTarget::In(const Engine& engine) { return SceneInstance<FollowTarget>::in(engine); }

void FollowTarget::on_create() { SceneInstance<FollowTarget>::set(this); }

void FollowTarget::on_destroy() { SceneInstance<FollowTarget>::clear(this); }

void FollowTarget::on_after_frame() {
  const SceneObject* t = target.get();
  if (!t) return;
  const Vec3 here = transform().position();
  const Vec3 goal = t->transform().position();
  transform().set_position(lerp(here, {goal.x, goal.y, here.z}, smoothTime));
}

}  // namespace rf
