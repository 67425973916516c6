#pragma once
// Turns vertical sync off and asks the window for a fixed frame rate when it starts (the engine's
// display settings; the headless back end ignores them).
#include "platform/engine/behaviour.h"

namespace rf {

class SetTargetFrameRate : public Behaviour {
 public:
  static constexpr int kDefaultFrameRate = 30;

  int targetFrameRate = kDefaultFrameRate;  // frames per second; the scene may set another

  void on_start() override;
};

}  // namespace rf
