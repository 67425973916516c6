/*
 * Derives world position, rotation and scale by walking up the parent links on every call, as only
 * local values are stored; the setters run the same conversion backwards. A link has two halves,
 * the child's parent pointer and its entry in the parent's list, which set_parent and
 * detach_from_parent change together. The order of that list is the sibling order, and name
 * lookups take its first match.
 */
#include "transform.h"

#include <algorithm>

#include "scene_object.h"

namespace rf {

Vec3 Transform::position() const { return parent_ ? parent_->to_world(local_position_) : local_position_; }

Quat Transform::rotation() const { return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_; }

Vec3 Transform::lossy_scale() const { return parent_ ? scale(parent_->lossy_scale(), local_scale_) : local_scale_; }

// Scales, rotates, then translates; to_local undoes the steps in reverse. Under scale 2, position
// (10, 0, 0) and no rotation, local (3, 0, 0) becomes (16, 0, 0).
Vec3 Transform::to_world(Vec3 local) const {
  const Vec3 here = rotation().rotate(scale(lossy_scale(), local));
  return position() + here;
}

Vec3 Transform::to_local(Vec3 world) const {
  const Vec3 s = lossy_scale();
  const Vec3 unrotated = rotation().conjugate().rotate(world - position());
  // An axis scaled to zero cannot be inverted, so its coordinate becomes 0 rather than infinity or
  // NaN.
  auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {div(unrotated.x, s.x), div(unrotated.y, s.y), div(unrotated.z, s.z)};
}

void Transform::set_position(Vec3 world) { local_position_ = parent_ ? parent_->to_local(world) : world; }

void Transform::set_rotation(Quat world) {
  local_rotation_ = parent_ ? (parent_->rotation().conjugate() * world).normalized() : world;
}

bool Transform::is_descendant_of(const Transform* other) const {
  // Starts at this transform itself, which is how set_parent also refuses to make a transform its
  // own parent.
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

void Transform::detach_from_parent() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  parent_ = nullptr;
}

bool Transform::set_parent(Transform* parent, bool keep_world) {
  if (parent == parent_) return true;
  if (parent && parent->is_descendant_of(this)) return false;
  // Read before the link changes, since both values depend on the old parent chain.
  const Vec3 world_pos = position();
  const Quat world_rot = rotation();
  detach_from_parent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keep_world) {
    set_position(world_pos);
    set_rotation(world_rot);
  }
  owner_.hierarchy_changed();
  return true;
}

size_t Transform::siblings_size() const { return parent_ ? parent_->children_.size() : 1; }

int Transform::sibling_index() const {
  if (!parent_) return 0;
  const auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::set_sibling_index(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  const int current = sibling_index();
  index = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  if (index == current) return;
  sib.erase(sib.begin() + current);
  // The index counts places after the removal: moving A in A B C to 2 leaves B C, then gives B C
  // A.
  sib.insert(sib.begin() + index, this);
}

Transform* Transform::find_child(std::string_view name) const {
  for (Transform* c : children_)
    if (c->owner_.name() == name) return c;
  return nullptr;
}

Transform* Transform::find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    at = at->find_child(part);
    if (!at) return nullptr;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(at);
}

}  // namespace rf
