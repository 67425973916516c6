#pragma once
// The game's singletons, one of each type per engine: what the game reaches through a static
// accessor (`In`) lives here, so two engines in one process never see each other's. An entry is
// either owned (a loaded asset) or borrowed (a behaviour that registers itself when created and
// leaves when destroyed). Setting a type again replaces its entry: the newest wins.
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace rf {

class EngineSingletons {
 public:
  // Owned: kept alive until cleared or the engine goes.
  template <class T>
  void set(std::shared_ptr<T> instance) {
    entries_[typeid(T)] = std::move(instance);
  }
  // Borrowed: the caller must clear it before it goes away.
  template <class T>
  void set(T* instance) {
    entries_[typeid(T)] = std::shared_ptr<void>(instance, [](void*) {});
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
  std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace rf
