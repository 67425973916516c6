/*
 * Implements a scene object's identity, tag, layer, active state and behaviours, using its
 * transform to reach parents and children. Changes to its own active flag or to the hierarchy both
 * run refresh_active, which works down the tree. The engine is told about activity changes and new
 * behaviours only once the object is born.
 */
#include "scene_object.h"

#include "behaviour.h"
#include "engine.h"

namespace rf {

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

ObjectRef SceneObject::ref() const { return ObjectRef(&engine_.store(), id_); }

void SceneObject::set_tag(std::string tag) {
  if (tag == tag_) return;
  // The old tag is kept because retag runs after the new one is in place and needs both.
  std::string old = std::move(tag_);
  tag_ = std::move(tag);
  engine_.retag(*this, old);
}

void SceneObject::set_layer(int layer) { layer_ = layer < 0 || layer > 31 ? 0 : layer; }

// The root of the hierarchy decides; a flag set on a child has no effect here.
bool SceneObject::persistent() const {
  const Transform* t = &transform_;
  while (t->parent()) t = t->parent();
  return t->object().persistent_;
}

void SceneObject::set_active(bool active) {
  if (active == active_self_) return;
  active_self_ = active;
  refresh_active(true);
}

void SceneObject::hierarchy_changed() { refresh_active(true); }

void SceneObject::refresh_active(bool notify) {
  const Transform* p = transform_.parent();
  // Active needs both the own flag and an active parent. The result is stored before the children
  // are visited, as each of them asks its parent.
  const bool now = active_self_ && (!p || p->object().active());
  if (now != active_in_hierarchy_) {
    active_in_hierarchy_ = now;
    if (notify && born_) engine_.active_changed(*this, now);
  }
  for (Transform* c : transform_.children()) c->object().refresh_active(notify);
}

Behaviour* SceneObject::attach(std::unique_ptr<Behaviour> b) {
  // Set before behaviour_born, so the behaviour already knows its object when the engine hears of
  // it.
  b->object_ = this;
  Behaviour* raw = b.get();
  behaviours_.push_back(std::move(b));
  if (born_) engine_.behaviour_born(*raw);
  return raw;
}

Behaviour* SceneObject::add_behaviour(std::unique_ptr<Behaviour> b) { return attach(std::move(b)); }

std::string SceneObject::path() const {
  std::string p = name_;
  // Walks upwards and prepends each name: "Box" under "Wall" gives "Wall/Box".
  for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->object().name() + "/" + p;
  return p;
}

}  // namespace rf
