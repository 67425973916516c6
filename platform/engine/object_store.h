#pragma once
// Owns every live scene object. Slots carry a generation so stale handles read as absent.
#include <memory>
#include <vector>

#include "object_id.h"

namespace rf {

class SceneObject;

class ObjectStore {
 public:
  ObjectStore();
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Takes ownership and returns the new object's handle.
  ObjectId insert(std::unique_ptr<SceneObject> object);
  // Frees the object; every handle to it reads as absent from now on.
  void erase(ObjectId id);
  SceneObject* get(ObjectId id) const;
  size_t size() const { return live_; }

 private:
  struct Slot {
    std::unique_ptr<SceneObject> object;
    uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

// A weak reference to a scene object.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(const ObjectStore* store, ObjectId id) : store_(store), id_(id) {}
  explicit ObjectRef(SceneObject* object);

  SceneObject* get() const { return store_ ? store_->get(id_) : nullptr; }
  SceneObject* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }

 private:
  const ObjectStore* store_ = nullptr;
  ObjectId id_;
};

// A weak reference to one behaviour of a scene object; absent when the object is gone.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(ObjectRef object, T* ptr) : object_(object), ptr_(ptr) {}
  explicit Ref(T* ptr);  // defined in behaviour.h

  T* get() const { return ptr_ && object_.get() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectRef object() const { return object_; }
  void reset() { *this = Ref(); }

 private:
  ObjectRef object_;
  T* ptr_ = nullptr;
};

}  // namespace rf
