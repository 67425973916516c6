#pragma once
// A prompt that hides itself: three seconds of game time after it first starts, its object is
// switched off. The countdown stands still while the clock is paused, and a later re-activation
// does not start it again.
#include "platform/engine/behaviour.h"

namespace rf {

class Disable : public Behaviour {
 public:
  static constexpr float kShowSeconds = 3;

  float timer = kShowSeconds;  // seconds of game time left

  void on_start() override;
  void on_frame() override;
};

}  // namespace rf
