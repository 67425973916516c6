#pragma once
// The board: the floor whose children are the squares, and the squares in walking order. The
// walk wraps from the last square back to the first.
#include <vector>

#include "platform/engine/behaviour.h"

namespace rf {

class Engine;

class Map_Control : public Behaviour {
 public:
  ObjectRef floor;
  std::vector<ObjectRef> home;

  static Map_Control* In(const Engine& engine);

  void on_start() override;
  void on_destroy() override;
};

}  // namespace rf
