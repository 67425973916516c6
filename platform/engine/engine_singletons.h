#pragma once
// The game's singletons, one of each type per engine: what the game reaches through a static
// accessor (`In`) lives here, so two engines in one process never see each other's. An entry is
// either owned (a loaded asset) or borrowed (a behaviour that registers itself when created).
// A borrowed entry is held as a generation-checked reference to the lender's scene object: once
// that object is gone the entry reads as absent, whether or not anyone cleared it, and never as
// a dangling pointer. Setting a type again replaces its entry: the newest wins.
#include <concepts>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "object_store.h"

namespace rf {

// Something that lives on a scene object: a behaviour.
template <class B>
concept SingletonLender = requires(const B& b) {
  { b.object().ref() } -> std::same_as<ObjectRef>;
};

class EngineSingletons {
 public:
  // Owned: kept alive until cleared or the engine goes.
  template <class T>
  void set(std::shared_ptr<T> instance) {
    entries_[typeid(T)] = Entry{.owned = std::move(instance)};
  }
  // Borrowed: `instance` lives on the scene object `lender` and is held only while that object exists.
  template <class T>
  void set(T* instance, ObjectRef lender) {
    entries_[typeid(T)] = Entry{.borrowed = instance, .lender = lender};
  }
  // Borrowed from a behaviour, as itself or as `T` (an interface it implements).
  template <class T = void, SingletonLender B>
  void set(B* behaviour) {
    using Held = std::conditional_t<std::is_void_v<T>, B, T>;
    set<Held>(static_cast<Held*>(behaviour), behaviour->object().ref());
  }
  template <class T>
  T* get() const {
    auto it = entries_.find(typeid(T));
    return it == entries_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void clear() {
    entries_.erase(typeid(T));
  }
  // Clears the entry only while `instance` is the one held, so an older instance going away
  // leaves a newer registration in place.
  template <class T>
  void clear(const T* instance) {
    if (get<T>() == instance) clear<T>();
  }

 private:
  struct Entry {
    std::shared_ptr<void> owned;
    void* borrowed = nullptr;
    ObjectRef lender;  // the borrowed instance's object; its generation tells whether it still exists

    void* get() const {
      if (owned) return owned.get();
      return lender ? borrowed : nullptr;
    }
  };
  std::unordered_map<std::type_index, Entry> entries_;
};

}  // namespace rf
