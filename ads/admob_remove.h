#pragma once
// Takes the bottom banner away when it starts.
#include "platform/engine/behaviour.h"

namespace rf {

class admob_remove : public Behaviour {
 public:
  void on_start() override;
};

}  // namespace rf
