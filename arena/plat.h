#pragma once
// Shows its object only in the OPPO store build: on any other build it switches the object off
// when it starts.
#include "platform/engine/behaviour.h"

namespace rf {

class plat : public Behaviour {
 public:
  ObjectRef thisGameObject;  // its own object, taken when it starts

  void on_start() override;
};

}  // namespace rf
