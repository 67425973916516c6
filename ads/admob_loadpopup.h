#pragma once
// Has the ad network load an interstitial two seconds of game time after it starts (the wait
// stands still while the clock is paused). Whether and when it is shown is the plugin's affair.
#include "platform/engine/behaviour.h"

namespace rf {

class admob_loadpopup : public Behaviour {
 public:
  static constexpr float kDelaySeconds = 2;

  void on_start() override;
};

}  // namespace rf
