#pragma once
// On a game-over panel: each time the panel is shown, asks for an interstitial ad.
#include "platform/engine/behaviour.h"

namespace rf {

class GameOver : public Behaviour {
 public:
  GameOver() { skip_frame_calls(); }
  void on_enable() override;
};

}  // namespace rf
