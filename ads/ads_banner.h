#pragma once
// Shows the bottom banner three seconds of game time after it starts (the wait stands still
// while the clock is paused).
#include "platform/engine/behaviour.h"

namespace rf {

class ads_banner : public Behaviour {
 public:
  static constexpr float kDelaySeconds = 3;

  void on_start() override;
};

}  // namespace rf
