/*
 * Hands out handles made of a slot index and a generation, and resolves them only while both still
 * match. Erased slots go on a free list and are reused under a higher generation.
 */
#include "object_store.h"

#include "scene_object.h"

namespace rf {

// Defined here, where SceneObject is complete, because destroying the slots' unique_ptrs needs the
// full type.
ObjectStore::ObjectStore() = default;
ObjectStore::~ObjectStore() = default;

ObjectId ObjectStore::insert(std::unique_ptr<SceneObject> object) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.object = std::move(object);
  ++live_;
  return {index, slot.generation};
}

void ObjectStore::erase(ObjectId id) {
  if (!get(id)) return;
  Slot& slot = slots_[id.index];
  // Bump the generation first so handles read as absent while the object is torn down.
  ++slot.generation;
  // Destruction waits until the bookkeeping is done: the object's destructor may then use the
  // store, even if an insert moves the slots.
  auto doomed = std::move(slot.object);
  free_.push_back(id.index);
  --live_;
  doomed.reset();
}

SceneObject* ObjectStore::get(ObjectId id) const {
  if (id.index >= slots_.size()) return nullptr;
  const Slot& slot = slots_[id.index];
  return slot.generation == id.generation ? slot.object.get() : nullptr;
}

ObjectRef::ObjectRef(SceneObject* object) {
  if (object) *this = object->ref();
}

}  // namespace rf
