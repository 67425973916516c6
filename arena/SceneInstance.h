#pragma once
// The single instance of a scene controller (the HUD, the camera follow), reached through the
// controller's static accessor. A controller registers itself when it is created and leaves when
// it is destroyed; the newest registration of an engine wins. Keyed by engine, so that two peers
// simulated in one process (tests) each find their own.
#include <algorithm>
#include <vector>

#include "platform/engine/engine.h"

namespace rf {

template <class T>
class SceneInstance {
 public:
  static void set(T* instance) {
    clear_engine(instance->engine());
    list().push_back(instance);
  }
  static void clear(T* instance) {
    auto& l = list();
    l.erase(std::remove(l.begin(), l.end(), instance), l.end());
  }
  static T* in(const Engine& engine) {
    for (T* t : list())
      if (&t->engine() == &engine) return t;
    return nullptr;
  }

 private:
  static void clear_engine(const Engine& engine) {
    auto& l = list();
    l.erase(std::remove_if(l.begin(), l.end(), [&](T* t) { return &t->engine() == &engine; }), l.end());
  }
  static std::vector<T*>& list() {
    static std::vector<T*> instances;
    return instances;
  }
};

}  // namespace rf
