#pragma once
// Position, rotation and scale of a scene object, and its place in the object hierarchy
// (parent, ordered children, sibling index). World values are derived from the parents.
#include <string_view>
#include <vector>

#include "geometry.h"

namespace rf {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& object() const { return owner_; }

  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_position(Vec3 p) { local_position_ = p; }
  void set_local_rotation(Quat r) { local_rotation_ = r; }
  void set_local_scale(Vec3 s) { local_scale_ = s; }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossy_scale() const;
  void set_position(Vec3 world);
  void set_rotation(Quat world);
  Vec3 right() const { return right_axis(rotation()); }

  // Turns a point in this transform's local space into world space and back.
  Vec3 to_world(Vec3 local) const;
  Vec3 to_local(Vec3 world) const;

  Transform* parent() const { return parent_; }
  // Re-parents; with keep_world the world position and rotation stay, otherwise the local values do.
  // A null parent makes the object a root. Refuses (returns false) a cycle.
  bool set_parent(Transform* parent, bool keep_world = true);
  size_t child_count() const { return children_.size(); }
  Transform* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  int sibling_index() const;
  void set_sibling_index(int index);
  void set_as_last_sibling() { set_sibling_index(static_cast<int>(siblings_size()) - 1); }
  // Finds a descendant by a path of names separated by '/', such as "Panel/RewardDialog".
  Transform* find(std::string_view path) const;
  Transform* find_child(std::string_view name) const;
  bool is_descendant_of(const Transform* other) const;

 private:
  friend class SceneObject;
  friend class Engine;
  size_t siblings_size() const;
  void detach_from_parent();

  SceneObject& owner_;
  Vec3 local_position_{};
  Quat local_rotation_{};
  Vec3 local_scale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace rf
