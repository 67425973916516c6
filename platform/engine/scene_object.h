#pragma once
// A scene object: name, tag, layer, active flag, transform and the behaviours attached to it.
// Objects are owned by the engine's store; hold ObjectRef / Ref<T> across frames, never raw pointers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "object_store.h"
#include "transform.h"

namespace rf {

class Behaviour;
class Engine;

class SceneObject {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  Engine& engine() const { return engine_; }
  ObjectId id() const { return id_; }
  ObjectRef ref() const;
  uint64_t serial() const { return serial_; }

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag);
  int layer() const { return layer_; }
  void set_layer(int layer);

  bool active_self() const { return active_self_; }
  bool active() const { return active_in_hierarchy_; }
  void set_active(bool active);

  // Objects that survive scene loads (roots only: a child follows its root).
  bool persistent() const;
  void set_persistent(bool keep) { persistent_ = keep; }
  bool marked_for_destroy() const { return doomed_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  template <class T>
  T* get() const {
    for (auto& b : behaviours_)
      if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }
  template <class T>
  T* get_in_children() const;
  template <class T, class... Args>
  T* add(Args&&... args);
  // Attaches a behaviour; on a live object its creation calls run at once.
  Behaviour* add_behaviour(std::unique_ptr<Behaviour> b);
  const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }

  // Path of names from the root, "Root/Child/Leaf".
  std::string path() const;

 private:
  friend class Engine;
  friend class Transform;
  Behaviour* attach(std::unique_ptr<Behaviour> b);
  void hierarchy_changed();
  void refresh_active(bool notify);

  Engine& engine_;
  ObjectId id_;
  uint64_t serial_ = 0;
  size_t list_slot_ = 0;  // index in the engine's creation-order list
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool persistent_ = false;
  bool doomed_ = false;
  bool born_ = false;  // creation calls done
  Transform transform_;
  std::vector<std::unique_ptr<Behaviour>> behaviours_;
};

template <class T, class... Args>
T* SceneObject::add(Args&&... args) {
  auto b = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = b.get();
  attach(std::move(b));
  return raw;
}

template <class T>
T* SceneObject::get_in_children() const {
  if (T* t = get<T>()) return t;
  for (Transform* c : transform_.children())
    if (T* t = c->object().get_in_children<T>()) return t;
  return nullptr;
}

// Shows or hides the object behind `ref`, if it is still there.
inline void set_active(const ObjectRef& ref, bool active) {
  if (SceneObject* o = ref.get()) o->set_active(active);
}

}  // namespace rf
